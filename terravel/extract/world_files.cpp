/*
 * Reads the files of an existing world (map, bitmap, statics index and data, world-item script)
 * and refuses with a WorldFileError those that do not fit the current world size or their format.
 * Each file is opened through open_world_file and then either held in memory as a FileImage or
 * read piecemeal through an OpenedFile; both remember the file's status at opening, so a caller
 * can later ask whether it has changed. Statics and scripts both decode to items grouped by block.
 * The two restore functions at the end write such file contents back into the cells outside the
 * world's rectangle.
 */
#include "extract/world_files.h"

#include <algorithm>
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

// 768 x 512 = 393216 blocks by default. It is a function, like index_bytes, because the world size
// is not a compile-time constant.
std::size_t block_count() {
  return static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y());
}
constexpr std::size_t kEntryBytes = 12;
constexpr std::size_t kRecordBytes = 7;
std::size_t index_bytes() { return block_count() * kEntryBytes; }  // 4,718,592 by default

// Reads four bytes, lowest first: 01 02 00 00 gives 513. The upper two are widened to unsigned
// before the shift, so a high top byte does not shift into the sign bit of an int.
std::uint32_t get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Blocks are numbered down each column first, then to the next column. With 512 blocks to a
// column, cell (17, 9) lies in block 2 * 512 + 1 = 1025.
std::size_t block_of(int x, int y) {
  return static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
         static_cast<std::size_t>(y / 8);
}

// The inverse of block_of, giving column and row of the block: 1025 becomes "(2, 1)" at the
// default size.
std::string block_name(std::size_t block) {
  return "(" + std::to_string(block / static_cast<std::size_t>(blocks_y())) + ", " +
         std::to_string(block % static_cast<std::size_t>(blocks_y())) + ")";
}

// Groups items given in file order by block, keeping the file order within a
// block; every item lies in one of the first `blocks` blocks.
WorldItems group_by_block(const std::vector<PlacedItem>& in_file_order, std::size_t blocks) {
  // A counting sort. Each count is stored one place further on, so that the running sum turns the
  // counts into start positions: blocks with 2, 0 and 1 items give block_first 0, 2, 2, 3. Block b
  // then owns the items from block_first[b] up to, but not including, block_first[b + 1].
  WorldItems out;
  out.block_first.assign(blocks + 1, 0);
  for (const PlacedItem& p : in_file_order) ++out.block_first[block_of(p.x, p.y) + 1];
  for (std::size_t b = 0; b < blocks; ++b) out.block_first[b + 1] += out.block_first[b];
  // A working copy of the starts that moves on as items are placed; block_first itself has to stay
  // as it is for the result.
  std::vector<std::uint32_t> fill(out.block_first.begin(), out.block_first.end() - 1);
  out.items.resize(in_file_order.size());
  for (const PlacedItem& p : in_file_order) out.items[fill[block_of(p.x, p.y)]++] = p;
  return out;
}

}  // namespace

namespace {

std::string kind_name(common::FileKind kind) {
  switch (kind) {
    case common::FileKind::folder:
      return "a folder";
    case common::FileKind::device:
      return "a device";
    case common::FileKind::fifo:
      return "a FIFO";
    case common::FileKind::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

}  // namespace

namespace {

// Opens a file of an existing world to read, after seeing that it is a
// regular file: opening a FIFO to read would wait for a writer.
void open_world_file(const std::filesystem::path& path, common::File& file,
                     common::FileStatus& status) {
  const std::string name = common::path_utf8(path);
  auto cannot_read = [&](std::error_code error) {
    return WorldFileError(name + ": cannot be read (" + error.message() + ")");
  };
  // The status is taken twice, by path before the opening and from the open file after it.
  // Comparing the identities shows whether the path led to another file in between. The second
  // status goes to the caller, as the state that later checks compare with.
  common::FileStatus before;
  if (const std::error_code error = common::file_status(path, before)) throw cannot_read(error);
  if (before.kind != common::FileKind::regular)
    throw WorldFileError(name + ": is " + kind_name(before.kind) + ", not a regular file");
  if (const std::error_code error = file.open_to_read_at_once(path)) throw cannot_read(error);
  if (const std::error_code error = file.status(status)) throw cannot_read(error);
  if (status.kind != common::FileKind::regular || status.identity != before.identity)
    throw WorldFileError(name + ": was replaced by another file while it was opened");
}

// Looks at what the path leads to now, not at the file that was opened, so a replaced file is
// noticed too. An empty result means no change was seen; an empty path has nothing to compare and
// gives the same.
std::string changed_since(const std::filesystem::path& path, const common::FileStatus& read) {
  if (path.empty()) return {};
  const std::string name = common::path_utf8(path);
  common::FileStatus now;
  if (const std::error_code error = common::file_status(path, now))
    return name + ": is gone since it was read (" + error.message() + ")";
  // Identity comes first, because the size and change mark of a different file would say nothing
  // about the one that was read.
  if (now.identity != read.identity) return name + ": was replaced since it was read";
  if (now.size != read.size) {
    return name + ": changed size since it was read (" + std::to_string(read.size) +
           " bytes, now " + std::to_string(now.size) + ")";
  }
  if (now.changed != read.changed) return name + ": was written to since it was read";
  return {};
}

// An empty result means the size fits. The default world needs 393216 * 196 = 77070336 bytes.
std::string map_size_fault(const std::filesystem::path& path, std::uint64_t size) {
  if (size == map_file_bytes()) return {};
  return common::path_utf8(path) + ": " + std::to_string(size) + " bytes, but the map file of a " +
         world_size().text() + " world holds exactly " + std::to_string(map_file_bytes()) + " (" +
         std::to_string(blocks_x()) + " x " + std::to_string(blocks_y()) + " blocks of 196 bytes)";
}

}  // namespace

// Loads the whole file and throws unless it stayed the same from opening to the last byte.
// check_size may be empty; otherwise it rejects a size by throwing.
FileImage::FileImage(const std::filesystem::path& path,
                     const std::function<void(std::uint64_t)>& check_size)
    : path_(path) {
  const std::string name = common::path_utf8(path);
  auto cannot_read = [&](std::error_code error) {
    return WorldFileError(name + ": cannot be read (" + error.message() + ")");
  };
  common::File& file = file_;
  open_world_file(path, file, read_);

  // Runs before the buffer is sized, so a file of the wrong size is refused without memory being
  // taken for it.
  if (check_size) check_size(read_.size);
  bytes_.resize(static_cast<std::size_t>(read_.size));
  const common::ReadResult got = file.read_at(0, bytes_.data(), bytes_.size());
  if (got.error) throw cannot_read(got.error);
  std::uint8_t more = 0;
  // Asks for one byte past the recorded size: getting one means the file has grown, even though
  // the read above filled the buffer completely.
  const bool grew = file.read_at(read_.size, &more, 1).bytes != 0;
  common::FileStatus after = read_;
  if (const std::error_code error = file.status(after)) throw cannot_read(error);
  // A short read, growth, or a different size or change mark each mean that the bytes may mix two
  // states of the file, so the image is given up.
  if (got.bytes < bytes_.size() || grew || after.size != read_.size ||
      after.changed != read_.changed) {
    throw WorldFileError(name + ": changed while it was read (" + std::to_string(read_.size) +
                         " bytes when opened, " + std::to_string(after.size) +
                         " after); the file is in use by another program");
  }
}

std::string FileImage::changed_since_read() const { return changed_since(path_, read_); }

// Takes only the status and checks the size; the contents stay on disk until read_at or read_all
// asks for them.
OpenedFile::OpenedFile(const std::filesystem::path& path,
                       const std::function<void(std::uint64_t)>& check_size)
    : path_(path) {
  open_world_file(path, file_, read_);
  if (check_size) check_size(read_.size);
}

// Delivers exactly `size` bytes or throws. A read that comes back short without an error is
// reported as a file that was cut short.
void OpenedFile::read_at(std::uint64_t offset, void* to, std::size_t size) const {
  const common::ReadResult got = file_.read_at(offset, to, size);
  if (got.error || got.bytes != size)
    throw WorldFileError(common::path_utf8(path_) + ": cannot be read" +
                         (got.error ? " (" + got.error.message() + ")"
                                    : std::string(": it was cut short since it was opened")));
}

std::vector<std::uint8_t> OpenedFile::read_all() const {
  // Uses the size recorded at opening: bytes added since then are left out, while a file that has
  // shrunk makes read_at throw.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(read_.size));
  read_at(0, bytes.data(), bytes.size());
  return bytes;
}

std::string OpenedFile::changed_since_read() const { return changed_since(path_, read_); }

// Only the size can be checked here, against the current world size; the blocks themselves are not
// looked at.
OpenedFile open_map_file(const std::filesystem::path& path) {
  return OpenedFile(path, [&](std::uint64_t size) {
    if (const std::string fault = map_size_fault(path, size); !fault.empty())
      throw WorldFileError(fault);
  });
}

// Derives a world size from the byte count alone. Many shapes can share one count, so the default
// shape is answered first, and otherwise the one nearest to a square, with at least as many
// columns as rows. For example 2352 bytes are 12 blocks, which become 4 columns by 3 rows, or 32 x
// 24 cells.
std::optional<WorldSize> world_size_of_map(std::uint64_t bytes) {
  if (bytes == 0 || bytes % kMapBlockBytes != 0) return std::nullopt;
  const std::uint64_t blocks = bytes / kMapBlockBytes;
  if (blocks == std::uint64_t{kMapWidth / 8} * (kMapHeight / 8)) return WorldSize{};
  constexpr std::uint64_t kMostBlocks = kMaxWorldSide / 8;
  // Starts at the whole part of the square root, so the first divisor found going down gives the
  // two closest factors. For 12 blocks it starts at 3.
  std::uint64_t rows = 1;
  while ((rows + 1) * (rows + 1) <= blocks) ++rows;
  for (; rows >= 1; --rows) {
    if (blocks % rows != 0) continue;
    const std::uint64_t columns = blocks / rows;
    // Fewer rows mean more columns, so once the columns pass the limit no smaller row count can
    // fit either.
    if (columns > kMostBlocks) break;
    if (rows > kMostBlocks) continue;
    return WorldSize{static_cast<std::int32_t>(columns * 8), static_cast<std::int32_t>(rows * 8)};
  }
  return std::nullopt;
}

// Applies the same size rule as open_map_file, but brings the whole map into memory.
FileImage read_map_image(const std::filesystem::path& path) {
  return FileImage(path, [&](std::uint64_t size) {
    if (const std::string fault = map_size_fault(path, size); !fault.empty())
      throw WorldFileError(fault);
  });
}

namespace {

// The pixel offset must equal the header size, so that the pixels follow the header directly. A
// header that cannot be decoded counts as not fitting.
bool bitmap_header_fits(std::span<const std::uint8_t> header) {
  const std::optional<common::BmpHeader> h = common::decode_bmp_header(header);
  return h && h->pixel_offset == common::kBmpHeaderBytes && h->width == map_width() &&
         h->height == map_height() && h->bits == 24 && h->compression == 0;
}

// Builds the error and leaves the throwing to the caller; a wrong size and a wrong header share
// this one message.
WorldFileError not_a_map_bitmap(const std::filesystem::path& path) {
  return WorldFileError(common::path_utf8(path) + ": not an uncompressed 24-bit bitmap of " +
                        std::to_string(map_width()) + " x " + std::to_string(map_height()) +
                        " pixels of " + std::to_string(bitmap_file_bytes()) + " bytes");
}

}  // namespace

FileImage read_bitmap_image(const std::filesystem::path& path) {
  FileImage image(path, [&](std::uint64_t size) {
    if (size != bitmap_file_bytes()) throw not_a_map_bitmap(path);
  });
  // The header is judged only after the size has passed, since a file of the right length can
  // still hold another format or other dimensions.
  if (!bitmap_header_fits(image.bytes())) throw not_a_map_bitmap(path);
  return image;
}

OpenedFile open_bitmap_file(const std::filesystem::path& path) {
  OpenedFile file(path, [&](std::uint64_t size) {
    if (size != bitmap_file_bytes()) throw not_a_map_bitmap(path);
  });
  // Reads the header alone, so the format is known before a caller asks for pixels.
  std::uint8_t header[common::kBmpHeaderBytes];
  file.read_at(0, header, sizeof header);
  if (!bitmap_header_fits(header)) throw not_a_map_bitmap(path);
  return file;
}

namespace {

// The largest data file a statics index can address: its offsets and lengths
// are 32 bits wide.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu;

FileImage read_statics_index(const std::filesystem::path& path) {
  return FileImage(path, [&](std::uint64_t size) {
    if (size != index_bytes()) {
      throw WorldFileError(common::path_utf8(path) + ": " + std::to_string(size) +
                           " bytes, but a statics index holds exactly " +
                           std::to_string(index_bytes()) + " (393216 entries of 12 bytes)");
    }
  });
}

FileImage read_statics_data(const std::filesystem::path& path) {
  return FileImage(path, [&](std::uint64_t size) {
    // An empty file passes, as zero records are a whole number; the index then has to consist of
    // empty blocks.
    if (size % kRecordBytes != 0) {
      throw WorldFileError(common::path_utf8(path) + ": " + std::to_string(size) +
                           " bytes, not a whole number of 7-byte records");
    }
    if (size > kMaxDataBytes) {
      throw WorldFileError(common::path_utf8(path) + ": " + std::to_string(size) +
                           " bytes, more than the 32-bit offsets of a statics index can address (" +
                           std::to_string(kMaxDataBytes) + ")");
    }
  });
}

std::string byte_range(std::uint64_t start, std::uint64_t end) {
  return "bytes " + std::to_string(start) + " to " + std::to_string(end);
}

// Checks the records of one block's entry: inside the data, after the records
// of every block before it (`used_end`: where they end), each on a cell of the
// block.
void check_statics_entry(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data,
                         std::size_t block, std::uint64_t& used_end, std::size_t& used_by,
                         const std::string& index_name, const std::string& data_name) {
  // Of the 12 bytes of an entry, the first four are the start in the data file and the next four
  // the length in bytes; the last four are not read.
  const std::uint8_t* entry = &index[block * kEntryBytes];
  const std::uint64_t start = get32(entry);
  const std::uint32_t length = get32(entry + 4);
  // Both lengths mark a block without items. Its start is then ignored, and used_end stays where
  // the last filled block left it.
  if (length == 0xFFFFFFFFu || length == 0) return;  // an empty block
  // Added in 64 bits, so a start near the 32-bit limit cannot wrap round to a small end and pass
  // the checks below.
  const std::uint64_t end = start + length;
  const std::string where = index_name + ": the entry of block " + block_name(block) + " (byte " +
                            std::to_string(block * kEntryBytes) + ")";
  if (length % kRecordBytes != 0)
    throw WorldFileError(where + " has a length of " + std::to_string(length) +
                         " bytes, not a whole number of 7-byte records");
  if (end > kMaxDataBytes) {
    throw WorldFileError(where + " points at " + byte_range(start, end) +
                         ", past what the 32-bit offsets of a statics index can address");
  }
  if (end > data.size()) {
    throw WorldFileError(where + " points at " + byte_range(start, end) + ", past the end of " +
                         data_name + " (" + std::to_string(data.size()) + " bytes)");
  }
  // Gaps are allowed, overlaps and steps back are not. If the block before used bytes 0 to 14, a
  // start of 14 or 21 passes and a start of 7 is refused.
  if (start < used_end) {
    throw WorldFileError(where + " points at " + byte_range(start, end) +
                         ", which overlap or come before the records of block " +
                         block_name(used_by) + " (up to byte " + std::to_string(used_end) +
                         "); the entries must follow each other in block order");
  }
  used_end = end;
  used_by = block;
  // Reached only with a range inside the data that holds whole records, which is what makes
  // reading r[2] and r[3] valid here.
  for (std::uint64_t at = start; at < end; at += kRecordBytes) {
    const std::uint8_t* r = &data[at];
    if (r[2] > 7 || r[3] > 7) {
      throw WorldFileError(data_name + ": the record at byte " + std::to_string(at) + " (block " +
                           block_name(block) + ") names the cell (" + std::to_string(r[2]) + ", " +
                           std::to_string(r[3]) + ") of its block; a block has the cells 0 to 7");
    }
  }
}

void check_statics_entries(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data,
                           const std::string& index_name, const std::string& data_name,
                           std::size_t blocks) {
  // Zero lets the first filled block start anywhere. used_by is named in a message only after a
  // filled block has set it, since no start is below 0.
  std::uint64_t used_end = 0;
  std::size_t used_by = 0;
  for (std::size_t block = 0; block < blocks; ++block)
    check_statics_entry(index, data, block, used_end, used_by, index_name, data_name);
}

}  // namespace

StaticsFiles open_statics_files(const std::filesystem::path& index_path,
                                const std::filesystem::path& data_path) {
  // The braces evaluate from left to right, so a fault in the index is reported before the data
  // file is opened.
  StaticsFiles files{read_statics_index(index_path), read_statics_data(data_path)};
  check_statics_entries(files.index.bytes(), files.data.bytes(), common::path_utf8(index_path),
                        common::path_utf8(data_path), block_count());
  return files;
}

WorldItems read_statics_files(const std::filesystem::path& index_path,
                              const std::filesystem::path& data_path) {
  const FileImage index = read_statics_index(index_path), data = read_statics_data(data_path);
  // The entries are not checked here because decode_statics does it before it decodes. The items
  // are copies, so both images can go when this returns.
  return decode_statics(index.bytes(), data.bytes(), common::path_utf8(index_path),
                        common::path_utf8(data_path));
}

WorldItems decode_statics(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data,
                          const std::string& index_name, const std::string& data_name,
                          std::size_t blocks) {
  // Limited by the world and by the entries present, so an index holding fewer blocks decodes as
  // far as it reaches. The checks and the loop below rely on this limit.
  blocks = std::min({blocks, block_count(), index.size() / kEntryBytes});
  check_statics_entries(index, data, index_name, data_name, blocks);
  WorldItems out;
  out.block_first.reserve(blocks + 1);
  // Enough for every item: the checked entries do not overlap and lie inside the data, so there
  // cannot be more items than records.
  out.items.reserve(data.size() / kRecordBytes);
  for (std::size_t block = 0; block < blocks; ++block) {
    out.block_first.push_back(static_cast<std::uint32_t>(out.items.size()));
    const std::uint8_t* entry = &index[block * kEntryBytes];
    const std::uint32_t start = get32(entry), length = get32(entry + 4);
    // This mark has to be skipped, as it would otherwise be taken as a length of almost 4 GiB. A
    // length of 0 needs no test, since the loop below does not run.
    if (length == 0xFFFFFFFFu) continue;
    // The block's first cell, undoing block_of: block 1025 begins at (16, 8) at the default size.
    const int x0 = static_cast<int>(block / static_cast<std::size_t>(blocks_y())) * 8;
    const int y0 = static_cast<int>(block % static_cast<std::size_t>(blocks_y())) * 8;
    for (std::size_t at = start; at < std::size_t{start} + length; at += kRecordBytes) {
      const std::uint8_t* r = &data[at];
      PlacedItem p;
      p.x = x0 + r[2];
      p.y = y0 + r[3];
      // A record is the tile in two bytes, low byte first, then the cell's x and y in the block, a
      // signed altitude (0xFB is -5) and the hue in two bytes.
      p.item.tile = r[0] | r[1] << 8;
      p.item.z = static_cast<std::int8_t>(r[4]);
      p.item.hue = r[5] | r[6] << 8;
      out.items.push_back(p);
    }
  }
  // The closing entry, which gives the last block an end and makes blocks + 1 entries, the same
  // shape that group_by_block returns.
  out.block_first.push_back(static_cast<std::uint32_t>(out.items.size()));
  return out;
}

namespace {

// The lines of a world-item script held in memory.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  bool more() const { return pos_ < text_.size(); }
  // The next line without its line end (LF or CR LF); false at the end.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // May land one past the end when the last line has no line end; more() and next() compare with
    // the size, so that simply means finished.
    pos_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The lines of a world-item script read from its file a piece at a time. A
// line longer than a piece (no script has one) comes back cut at its end.
class FileLines {
 public:
  explicit FileLines(const OpenedFile& file) : file_(file) {}
  bool more() const { return pos_ < buffer_.size() || offset_ < file_.size(); }
  bool next(std::string_view& line) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', pos_);
      const bool whole = end != std::string::npos;
      // Three cases yield a line without reading on: its end is in the buffer, the file has no
      // more bytes, or a full piece is already waiting.
      if (whole || offset_ >= file_.size() || buffer_.size() - pos_ >= kPiece) {
        if (pos_ >= buffer_.size()) return false;
        const std::size_t stop = whole ? end : std::min(buffer_.size(), pos_ + kPiece);
        line = std::string_view(buffer_).substr(pos_, stop - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = whole ? end + 1 : stop;
        return true;
      }
      // Drops the lines already handed out and keeps the unfinished one at the front. Less than
      // one piece is left at this point, so the buffer stays below two pieces, 2 MiB.
      buffer_.erase(0, pos_);
      pos_ = 0;
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file_.size() - offset_));
      const std::size_t had = buffer_.size();
      buffer_.resize(had + n);
      file_.read_at(offset_, buffer_.data() + had, n);
      offset_ += n;
    }
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  const OpenedFile& file_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::uint64_t offset_ = 0;
};

// Reads the sections of a world-item script from `lines`, handing each item
// to `item` in file order; a fault throws WorldFileError naming the line.
template <typename Lines, typename Item>
void parse_world_item_script(Lines& lines, const std::filesystem::path& path, int block_columns,
                             int block_rows, Item&& item) {
  // Both limits are clamped to the world, so every item that passes the checks below lies in a
  // block group_by_block can count.
  const int width = 8 * std::clamp(block_columns, 1, blocks_x());
  const int height = 8 * std::clamp(block_rows, 1, blocks_y());
  int line_number = 0;
  auto fail = [&](const std::string& what) -> WorldFileError {
    return WorldFileError(common::path_utf8(path) + ":" + std::to_string(line_number) + ": " +
                          what);
  };
  auto next_line = [&](std::string_view& line) {
    if (!lines.next(line)) return false;
    ++line_number;
    return true;
  };
  // Takes one line that must be the keyword, with its trailing space, and a decimal number up to
  // the line's end. "X 12" gives 12, while "X 12 ", "X +12" and a number too large for 32 bits all
  // throw.
  auto keyword_value = [&](std::string_view keyword) {
    std::string_view line;
    if (!next_line(line)) {
      // No line was read, so the count is moved on by hand to name the line where the missing text
      // was expected.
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

  std::string_view line;
  // The end of the file is accepted only here, between sections, so an empty script simply has no
  // items.
  while (lines.more()) {
    // The section number and the serial must be present and numeric, but their values are dropped.
    keyword_value("SECTION WORLDITEM ");
    keyword_value("SERIAL ");
    PlacedItem p;
    p.item.tile = keyword_value("ID ");
    p.x = keyword_value("X ");
    if (p.x < 0 || p.x >= width) throw fail("X " + std::to_string(p.x) + " lies off the map");
    p.y = keyword_value("Y ");
    if (p.y < 0 || p.y >= height) throw fail("Y " + std::to_string(p.y) + " lies off the map");
    p.item.z = keyword_value("Z ");
    p.item.hue = keyword_value("COLOR ");
    // The last section needs its empty line as well: a script ending in "COLOR 0" and a single
    // line end is refused.
    if (!next_line(line)) {
      ++line_number;
      throw fail("the file ends before the empty line that closes a section");
    }
    if (!line.empty()) throw fail("expected the empty line that closes a section");
    item(p);
  }
}

}  // namespace

// Loads the script whole. With an `image` the caller keeps the bytes and the recorded status for
// later checks; with null they are dropped on return.
WorldItems read_world_item_script(const std::filesystem::path& path, FileImage* image,
                                  int block_columns, int block_rows) {
  FileImage own;
  FileImage& file = image ? *image : own;
  file = FileImage(path);
  TextLines lines(
      std::string_view(reinterpret_cast<const char*>(file.bytes().data()), file.size()));
  std::vector<PlacedItem> items;
  parse_world_item_script(lines, path, block_columns, block_rows,
                          [&](const PlacedItem& p) { items.push_back(p); });
  // Counts full columns of blocks even when block_rows is smaller, because block_of numbers blocks
  // by the full column height: two columns make 1024 blocks by default.
  return group_by_block(items, static_cast<std::size_t>(std::clamp(block_columns, 1, blocks_x())) *
                                   static_cast<std::size_t>(blocks_y()));
}

// Reads a piece at a time and hands each item over as soon as its section is complete. Items
// before a faulty line have therefore already reached `item` when the error is thrown.
void for_each_world_item(const OpenedFile& file, const std::filesystem::path& path,
                         const std::function<void(const PlacedItem&)>& item, int block_columns,
                         int block_rows) {
  FileLines lines(file);
  parse_world_item_script(lines, path, block_columns, block_rows, item);
}

void restore_items_outside_rect(World& world, const OpenedFile& script,
                                const std::filesystem::path& path) {
  const Rect& r = world.rect;
  StaticStore& store = world.statics;
  // The cells outside the rectangle are emptied before any item is appended, or the script's items
  // would join those already there. Cells inside keep their lists, and the script's items for them
  // are passed over.
  for (int x = 0; x < map_width(); ++x)
    for (int y = 0; y < map_height(); ++y)
      if (!r.contains(x, y) && store.has_list(x, y)) store.clear_cell(x, y);
  // Each cell's items in the order of the file, as the script was written.
  for_each_world_item(script, path, [&](const PlacedItem& p) {
    if (!r.contains(p.x, p.y)) store.append(p.x, p.y, p.item);
  });
}

// `map` has to hold a complete map for the current world size, as each outside cell is looked up
// by its offset. Only altitudes are written; the tile ids in the file are not used.
void restore_altitudes_outside_rect(World& world, std::span<const std::uint8_t> map) {
  const Rect& r = world.rect;
  for (int x = 0; x < map_width(); ++x) {
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    for (int y = 0; y < map_height(); ++y)
      if (!r.contains(x, y))
        world.z.store(z + static_cast<std::size_t>(y),
                      static_cast<std::int8_t>(map[map_record_offset(x, y) + 2]));
  }
}

}  // namespace terravel
