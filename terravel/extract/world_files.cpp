#include "extract/world_files.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/bmp.h"
#include "common/platform.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"

namespace terravel {

namespace {

constexpr std::size_t kBlocks = std::size_t{kBlocksX} * kBlocksY;
constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kRecordBytes = 7;
constexpr std::size_t kIndexBytes = kBlocks * kEntryBytes;  // 4,718,592

std::uint32_t get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

std::size_t block_of(int x, int y) {
  return static_cast<std::size_t>(x / 8) * kBlocksY + static_cast<std::size_t>(y / 8);
}

std::string block_name(std::size_t block) {
  return "(" + std::to_string(block / kBlocksY) + ", " + std::to_string(block % kBlocksY) + ")";
}

// Groups items given in file order by block, keeping the file order within a block.
WorldItems group_by_block(const std::vector<PlacedItem>& in_file_order) {
  WorldItems out;
  out.block_first.assign(kBlocks + 1, 0);
  for (const PlacedItem& p : in_file_order) ++out.block_first[block_of(p.x, p.y) + 1];
  for (std::size_t b = 0; b < kBlocks; ++b) out.block_first[b + 1] += out.block_first[b];
  std::vector<std::uint32_t> fill(out.block_first.begin(), out.block_first.end() - 1);
  out.items.resize(in_file_order.size());
  for (const PlacedItem& p : in_file_order) out.items[fill[block_of(p.x, p.y)]++] = p;
  return out;
}

}  // namespace

FileImage::FileImage(const std::filesystem::path& path) {
  common::File file;
  if (const std::error_code error = file.open_to_read(path))
    throw WorldFileError(path.string() + ": cannot be read (" + error.message() + ")");
  common::FileStatus status;
  if (file.status(status) || status.kind != common::FileKind::regular)
    throw WorldFileError(path.string() + ": is not a file");
  size_ = static_cast<std::size_t>(status.size);
  if (size_ != 0) {
    if (const std::error_code error = file.map_private(size_, data_))
      throw WorldFileError(path.string() + ": cannot be read (" + error.message() + ")");
  }
}

FileImage::~FileImage() { common::unmap(data_, size_); }

FileImage& FileImage::operator=(FileImage&& other) noexcept {
  if (this != &other) {
    common::unmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileImage read_map_image(const std::filesystem::path& path) {
  FileImage image(path);
  if (image.size() != kMapFileBytes) {
    throw WorldFileError(path.string() + ": " + std::to_string(image.size()) +
                         " bytes, but a map file holds exactly " + std::to_string(kMapFileBytes) +
                         " (768 x 512 blocks of 196 bytes)");
  }
  return image;
}

FileImage read_bitmap_image(const std::filesystem::path& path) {
  FileImage image(path);
  const std::optional<common::BmpHeader> h = common::decode_bmp_header(image.bytes());
  const bool shaped = image.size() == kBitmapFileBytes && h &&
                      h->pixel_offset == common::kBmpHeaderBytes && h->width == kMapWidth &&
                      h->height == kMapHeight && h->bits == 24 && h->compression == 0;
  if (!shaped) {
    throw WorldFileError(path.string() +
                         ": not an uncompressed 24-bit bitmap of 6144 x 4096 pixels of " +
                         std::to_string(kBitmapFileBytes) + " bytes");
  }
  return image;
}

StaticsFiles open_statics_files(const std::filesystem::path& index_path,
                                const std::filesystem::path& data_path) {
  StaticsFiles files{FileImage(index_path), FileImage(data_path)};
  const std::span<const std::uint8_t> index = files.index.bytes(), data = files.data.bytes();
  if (index.size() != kIndexBytes) {
    throw WorldFileError(index_path.string() + ": " + std::to_string(index.size()) +
                         " bytes, but a statics index holds exactly " +
                         std::to_string(kIndexBytes) + " (393216 entries of 12 bytes)");
  }
  if (data.size() % kRecordBytes != 0) {
    throw WorldFileError(data_path.string() + ": " + std::to_string(data.size()) +
                         " bytes, not a whole number of 7-byte records");
  }
  for (std::size_t block = 0; block < kBlocks; ++block) {
    const std::uint8_t* entry = &index[block * kEntryBytes];
    const std::uint64_t start = get32(entry);
    const std::uint32_t length = get32(entry + 4);
    if (length == 0xFFFFFFFFu) continue;  // an empty block
    const std::string where = index_path.string() + ": the entry of block " + block_name(block) +
                              " (byte " + std::to_string(block * kEntryBytes) + ")";
    if (length % kRecordBytes != 0)
      throw WorldFileError(where + " has a length of " + std::to_string(length) +
                           " bytes, not a whole number of 7-byte records");
    if (start + length > data.size()) {
      throw WorldFileError(where + " points at bytes " + std::to_string(start) + " to " +
                           std::to_string(start + length) + ", past the end of " +
                           data_path.string() + " (" + std::to_string(data.size()) + " bytes)");
    }
    for (std::uint64_t at = start; at < start + length; at += kRecordBytes) {
      const std::uint8_t* r = &data[at];
      if (r[2] > 7 || r[3] > 7) {
        throw WorldFileError(data_path.string() + ": the record at byte " + std::to_string(at) +
                             " (block " + block_name(block) + ") names the cell (" +
                             std::to_string(r[2]) + ", " + std::to_string(r[3]) +
                             ") of its block; a block has the cells 0 to 7");
      }
    }
  }
  return files;
}

WorldItems read_statics_files(const std::filesystem::path& index_path,
                              const std::filesystem::path& data_path) {
  const StaticsFiles files = open_statics_files(index_path, data_path);
  const std::span<const std::uint8_t> index = files.index.bytes(), data = files.data.bytes();
  WorldItems out;
  out.block_first.reserve(kBlocks + 1);
  out.items.reserve(data.size() / kRecordBytes);
  for (std::size_t block = 0; block < kBlocks; ++block) {
    out.block_first.push_back(static_cast<std::uint32_t>(out.items.size()));
    const std::uint8_t* entry = &index[block * kEntryBytes];
    const std::uint32_t start = get32(entry), length = get32(entry + 4);
    if (length == 0xFFFFFFFFu) continue;
    const int x0 = static_cast<int>(block / kBlocksY) * 8;
    const int y0 = static_cast<int>(block % kBlocksY) * 8;
    for (std::size_t at = start; at < std::size_t{start} + length; at += kRecordBytes) {
      const std::uint8_t* r = &data[at];
      PlacedItem p;
      p.x = x0 + r[2];
      p.y = y0 + r[3];
      p.item.tile = r[0] | r[1] << 8;
      p.item.z = static_cast<std::int8_t>(r[4]);
      p.item.hue = r[5] | r[6] << 8;
      out.items.push_back(p);
    }
  }
  out.block_first.push_back(static_cast<std::uint32_t>(out.items.size()));
  return out;
}

WorldItems read_world_item_script(const std::filesystem::path& path) {
  const FileImage file(path);
  const std::string_view text(reinterpret_cast<const char*>(file.bytes().data()), file.size());

  std::size_t pos = 0;
  int line_number = 0;
  auto fail = [&](const std::string& what) -> WorldFileError {
    return WorldFileError(path.string() + ":" + std::to_string(line_number) + ": " + what);
  };
  // The next line, without its line end (LF or CR LF); false at the end of the file.
  auto next_line = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++line_number;
    return true;
  };
  auto keyword_value = [&](std::string_view keyword) {
    std::string_view line;
    if (!next_line(line)) {
      ++line_number;
      throw fail("the file ends inside a section; expected \"" + std::string(keyword) +
                 " <number>\"");
    }
    std::int32_t value = 0;
    const char* end = line.data() + line.size();
    const bool starts = line.size() > keyword.size() && line.substr(0, keyword.size()) == keyword;
    if (starts) {
      const auto [ptr, ec] = std::from_chars(line.data() + keyword.size(), end, value);
      if (ec == std::errc() && ptr == end) return value;
    }
    throw fail("expected \"" + std::string(keyword) + " <number>\", found \"" + std::string(line) +
               "\"");
  };

  std::vector<PlacedItem> items;
  std::string_view line;
  while (pos < text.size()) {
    keyword_value("SECTION WORLDITEM ");
    keyword_value("SERIAL ");
    PlacedItem p;
    p.item.tile = keyword_value("ID ");
    p.x = keyword_value("X ");
    if (p.x < 0 || p.x >= kMapWidth) throw fail("X " + std::to_string(p.x) + " lies off the map");
    p.y = keyword_value("Y ");
    if (p.y < 0 || p.y >= kMapHeight) throw fail("Y " + std::to_string(p.y) + " lies off the map");
    p.item.z = keyword_value("Z ");
    p.item.hue = keyword_value("COLOR ");
    if (!next_line(line)) {
      ++line_number;
      throw fail("the file ends before the empty line that closes a section");
    }
    if (!line.empty()) throw fail("expected the empty line that closes a section");
    items.push_back(p);
  }
  return group_by_block(items);
}

void restore_items_outside_rect(World& world, const WorldItems& items) {
  const Rect& r = world.rect;
  StaticStore& store = world.statics;
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y)
      if (!r.contains(x, y) && store.has_list(x, y)) store.clear_cell(x, y);
  for (const PlacedItem& p : items.items)
    if (!r.contains(p.x, p.y)) store.append(p.x, p.y, p.item);
}

void restore_altitudes_outside_rect(World& world, std::span<const std::uint8_t> map) {
  const Rect& r = world.rect;
  for (int x = 0; x < kMapWidth; ++x) {
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    for (int y = 0; y < kMapHeight; ++y)
      if (!r.contains(x, y))
        world.z.store(z + static_cast<std::size_t>(y),
                      static_cast<std::int8_t>(map[map_record_offset(x, y) + 2]));
  }
}

}  // namespace terravel
