/*
 * Loads BMP files, and PNG files converted to 24-bit BMP bytes, gives access to their pixels as
 * 0xRRGGBB values and writes the result back as a BMP. Both classes take the same path in: open a
 * regular file, read it whole, convert it if it is a PNG, then check the layout. BitmapFile
 * decodes into a separate pixel buffer and merges that into a copy of the file's bytes on saving.
 * InPlaceBitmap keeps only the file's bytes, which read_columns decodes on demand and write
 * changes directly. Failures raised here are thrown as BitmapError.
 */
#include "bmp_file.h"

#include <algorithm>
#include <system_error>

#include "common/picture.h"
#include "common/platform.h"
#include "replace_file.h"

namespace tupfex {
namespace {

using common::BmpFault;
using common::BmpLayout;

// Fills the six digits from the right, so only the low 24 bits show: 0xFF8000 gives "0xFF8000",
// and 0x0A gives "0x00000A".
std::string Hex(std::uint32_t colour) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x000000";
  for (int i = 7; i >= 2; --i, colour >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[colour & 15];
  return text;
}

std::uint32_t Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

// BMP stores blue first, so 0x112233 becomes the bytes 33 22 11. Only three bytes are written: the
// fourth byte of a 32-bit pixel keeps its value.
void PutColour(std::uint8_t* pixel, std::uint32_t colour) {
  pixel[0] = static_cast<std::uint8_t>(colour);
  pixel[1] = static_cast<std::uint8_t>(colour >> 8);
  pixel[2] = static_cast<std::uint8_t>(colour >> 16);
}

// `why` is set in the middle of a sentence and gets its full stop here, so callers pass it without
// one.
[[noreturn]] void FailToLoad(const std::string& name, const std::string& why) {
  throw BitmapError("Cannot load bitmap \"" + name + "\": " + why + ".");
}

// Why a file with this fault cannot be cleaned.
std::string Reason(BmpFault fault, const common::BmpHeader& h) {
  // Widened before the sign is changed, because the lowest negative height has no positive
  // counterpart in its own width.
  const std::int64_t rows = h.height < 0 ? -std::int64_t{h.height} : h.height;
  switch (fault) {
    case BmpFault::not_bmp:
      return "it is not a BMP file";
    case BmpFault::old_header:
      return "bitmaps with the old 12-byte header are not supported";
    case BmpFault::damaged_header:
      return "the bitmap header is damaged";
    case BmpFault::invalid_size:
      return "its size " + std::to_string(h.width) + " x " + std::to_string(h.height) +
             " is invalid";
    case BmpFault::unsupported_bits:
      return std::to_string(h.bits) + " bits per pixel are not supported (1, 4, 8, 24 and 32 are)";
    case BmpFault::unsupported_masks:
      return "32-bit pixels with other colour masks than 8 bits each of red, green, blue "
             "are not supported";
    case BmpFault::compressed:
      return "compressed bitmaps are not supported";
    case BmpFault::too_large:
      return "at " + std::to_string(h.width) + " x " + std::to_string(rows) +
             " pixels it is too large";
    case BmpFault::damaged_colour_table:
      return "the colour table is damaged";
    // ReadLayout asks for a reason only when there is a fault, so `none` is listed just to
    // complete the switch.
    case BmpFault::truncated:
    case BmpFault::none:
      break;
  }
  return "the file is truncated";
}

// Reads and checks the layout of the file `bytes`, and that every pixel of a palette
// bitmap has a colour in its table.
BmpLayout ReadLayout(std::span<const std::uint8_t> bytes, const std::string& name) {
  BmpLayout layout;
  const BmpFault fault = common::read_bmp_layout(bytes, layout);
  if (fault != BmpFault::none) FailToLoad(name, Reason(fault, layout.header));
  // This check lets FromBytes, ToBytes and read_columns look up the palette without testing
  // bounds. A 4-bit pixel can hold 15, for instance, while the table has only 10 entries.
  if (const auto bad = common::find_bad_colour_index(layout, bytes)) {
    FailToLoad(name, "pixel (" + std::to_string(bad->x) + ", " + std::to_string(bad->y) +
                         ") uses colour " + std::to_string(bad->index) +
                         " of a colour table with " + std::to_string(layout.palette.size()) +
                         " entries");
  }
  return layout;
}

// Opens a regular file for reading and tells its size.
common::File OpenRegularFile(const std::filesystem::path& path, std::size_t& size) {
  common::File file;
  if (const std::error_code error = file.open_to_read(path))
    FailToLoad(path.string(), error.message());
  common::FileStatus status;
  // The status comes from the opened file, not from the path, so the kind and size belong to the
  // very file that is read next.
  if (const std::error_code error = file.status(status)) FailToLoad(path.string(), error.message());
  if (status.kind != common::FileKind::regular) {
    FailToLoad(path.string(), status.kind == common::FileKind::folder
                                  ? std::make_error_code(std::errc::is_a_directory).message()
                                  : "it is not a regular file");
  }
  size = static_cast<std::size_t>(status.size);
  return file;
}

// Reads `size` bytes of `file` to `to`.
void ReadAll(common::File& file, std::uint8_t* to, std::size_t size,
             const std::filesystem::path& path) {
  const common::ReadResult got = file.read(to, size);
  if (got.error) FailToLoad(path.string(), got.error.message());
  // The size was taken before reading, so a short count means the file has changed since. Bytes
  // appended in the meantime are not read.
  if (got.bytes < size) FailToLoad(path.string(), "the file became shorter while it was read");
}

bool IsPng(const std::uint8_t* bytes, std::size_t size) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested first, since comparing would otherwise read past the end of a file shorter
  // than the signature.
  return size >= 8 && std::equal(kSignature, kSignature + 8, bytes);
}

// A PNG file decoded by the picture reader into the bytes of a 24-bit bottom-up BMP of the
// same pixels, which is cleaned and saved as any 24-bit BMP is. `note` says so.
std::vector<std::uint8_t> PngAsBmp24(const common::File& file, std::size_t size,
                                     const std::string& name, std::string& note) {
  std::vector<std::uint8_t> bmp;
  try {
    common::PictureReader reader(file, size);
    const common::PictureInfo& info = reader.info();
    // Multiplied in 64 bits and checked before the buffer is allocated, so a huge picture is
    // refused instead of wrapping to a small size.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height);
    if (pixels > common::kMaxBmpPixels) {
      FailToLoad(name, "at " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                           " pixels it is too large");
    }
    const common::BmpHeader header = common::bmp24_header(info.width, info.height);
    const auto head = common::encode_bmp_header(header);
    // BMP rows are padded to a multiple of four bytes: a row 3 pixels wide has 9 bytes of colour
    // but a stride of 12.
    const std::size_t stride =
        static_cast<std::size_t>(common::bmp_row_bytes(static_cast<std::uint64_t>(info.width), 24));
    bmp.assign(head.begin(), head.end());
    // The added bytes are zero, which leaves the row padding zero, as the copy below fills only
    // width * 3 bytes of each row.
    bmp.resize(common::kBmpHeaderBytes + stride * static_cast<std::size_t>(info.height));
    // Rows arrive in bands of `n` starting at `y0`, counted from the top, and are stored
    // bottom-up: with a height of 100, picture row 0 goes to BMP row 99. The pixel bytes are
    // copied as they come, so the reader has to deliver them blue first.
    reader.read(info.height, info.width, true, [&](int y0, int n, const std::uint8_t* const* rows) {
      for (int i = 0; i < n; ++i) {
        const std::size_t row = static_cast<std::size_t>(info.height - 1 - (y0 + i));
        std::copy(
            rows[i], rows[i] + static_cast<std::size_t>(info.width) * 3,
            bmp.begin() + static_cast<std::ptrdiff_t>(common::kBmpHeaderBytes + row * stride));
      }
    });
    note = name + " is " + info.kind + "; the result is written as a 24-bit BMP" +
           (info.note.empty() ? "" : " (it " + info.note + ")");
  } catch (const common::PictureError& error) {
    FailToLoad(name, std::string("it ") + error.what());
  }
  return bmp;
}

// The index a pixel of a palette bitmap gets for `colour`: the first entry of that colour.
unsigned FirstIndexOf(const std::vector<std::uint32_t>& palette, std::uint32_t colour,
                      const std::string& name) {
  const auto found = std::find(palette.begin(), palette.end(), colour);
  if (found == palette.end()) {
    throw BitmapError("Cannot save bitmap \"" + name + "\": its colour table has no colour " +
                      Hex(colour) + ".");
  }
  return static_cast<unsigned>(found - palette.begin());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BitmapFile

BitmapFile BitmapFile::Load(const std::filesystem::path& path) {
  std::size_t size = 0;
  common::File file = OpenRegularFile(path, size);
  std::vector<std::uint8_t> bytes(size);
  ReadAll(file, bytes.data(), size, path);
  std::string note;
  // Told by content, not by file extension. The decoder reads from the open file, so `bytes` can
  // be replaced by its result.
  if (IsPng(bytes.data(), size)) bytes = PngAsBmp24(file, size, path.string(), note);
  BitmapFile loaded = FromBytes(std::move(bytes), path.string());
  loaded.note_ = note;
  return loaded;
}

BitmapFile BitmapFile::FromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
  BitmapFile file;
  // Must come before the move below, because it reads `bytes`.
  file.layout_ = ReadLayout(bytes, name);
  const BmpLayout& layout = file.layout_;
  file.name_ = name;
  file.bytes_ = std::move(bytes);
  file.pixels_ = common::PixelBuffer(layout.width, layout.height);
  common::PixelBuffer& pixels = file.pixels_;
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* in = file.bytes_.data() + layout.row_offset(y);
    std::uint32_t* out = pixels.scan_line(y);
    if (layout.bits == 24 || layout.bits == 32) {
      const int step = layout.bits / 8;
      // The fourth byte of a 32-bit pixel is left out of the colour; it survives in bytes_ for
      // ToBytes.
      for (int x = 0; x < pixels.width; ++x, in += step) out[x] = Rgb(in[2], in[1], in[0]);
    } else {
      for (int x = 0; x < pixels.width; ++x) {
        out[x] = layout.palette[common::bmp_index_at(in, x, layout.bits)];
      }
    }
  }
  return file;
}

std::vector<std::uint8_t> BitmapFile::ToBytes() const {
  // Starting from the loaded bytes keeps the headers, colour table, row padding and the fourth
  // bytes of 32-bit pixels as they were; only colours and indices are overwritten.
  std::vector<std::uint8_t> bytes = bytes_;
  const int bits = layout_.bits;
  const std::vector<std::uint32_t>& palette = layout_.palette;
  for (int y = 0; y < pixels_.height; ++y) {
    std::uint8_t* out = bytes.data() + layout_.row_offset(y);
    const std::uint32_t* in = pixels_.scan_line(y);
    if (bits == 24 || bits == 32) {
      const int step = bits / 8;
      for (int x = 0; x < pixels_.width; ++x, out += step) PutColour(out, in[x]);
      continue;
    }
    for (int x = 0; x < pixels_.width; ++x) {
      // A pixel keeps its index while its colour is unchanged, even where the colour
      // table lists that colour twice.
      if (palette[common::bmp_index_at(out, x, bits)] == in[x]) continue;
      // If entries 5 and 9 are both black, a pixel repainted black gets 5, while one that was
      // already 9 stays 9.
      common::set_bmp_index_at(out, x, bits, FirstIndexOf(palette, in[x], name_));
    }
  }
  return bytes;
}

void BitmapFile::Save(const std::filesystem::path& path) const {
  // ToBytes finishes before any writing starts, so a colour missing from the table throws while
  // the target is still untouched.
  WriteFileReplacing(path, ToBytes());
}

// ---------------------------------------------------------------------------------------
// InPlaceBitmap

void InPlaceBitmap::ReleasePages::operator()(void* start) const {
  // The deleter carries its own size because the allocation is larger than the file length in
  // size_.
  common::release_pages(start, size);
}

InPlaceBitmap::InPlaceBitmap(const std::filesystem::path& path, Holding holding)
    : name_(path.string()) {
  common::File file = OpenRegularFile(path, size_);
  if (holding == Holding::kBest) holding = Holding::kHugePages;
  if (size_ > 0 && holding == Holding::kHugePages) {
    // Fresh memory costs the kernel a fault and a cleared page for every page first
    // touched: with 2 MiB pages the faults are few. Aligned, so that every page can be one.
    constexpr std::size_t kHuge = common::kHugePageBytes;
    // Rounds up to whole huge pages and adds one to spare for the alignment below. With 2 MiB
    // pages a 3 MiB file gets 6 MiB; aligning skips less than 2 MiB, so more than 4 MiB remain.
    const std::size_t size = (size_ + 2 * kHuge - 1) / kHuge * kHuge;
    pages_ = {common::allocate_pages(size), {size}};
    if (pages_) {
      const auto start = reinterpret_cast<std::uintptr_t>(pages_.get());
      // data_ may lie past the start of the allocation, so pages_ keeps the original address for
      // the release.
      data_ = reinterpret_cast<std::uint8_t*>((start + kHuge - 1) / kHuge * kHuge);
    }
  }
  // Also the way for an empty file and for when the huge pages could not be allocated.
  if (!pages_) {
    copy_.resize(size_);
    data_ = copy_.data();
  }
  ReadAll(file, data_, size_, path);
  if (IsPng(data_, size_)) {
    // Cleaned and saved as the 24-bit BMP of its pixels.
    copy_ = PngAsBmp24(file, size_, name_, note_);
    pages_.reset();
    data_ = copy_.data();
    size_ = copy_.size();
  }
  layout_ = ReadLayout({data_, size_}, name_);
}

// Writes column by column: pixel (first + i, y) goes to out[i * pitch + y]. With first = 10 and
// pitch = 100, pixel (12, 5) lands in out[205]. The pitch must be at least the height, or columns
// overlap, and the columns asked for must lie within the bitmap.
void InPlaceBitmap::read_columns(int first, int count, std::uint32_t* out,
                                 std::size_t pitch) const {
  const int bits = layout_.bits;
  if (bits <= 8) {
    for (int y = 0; y < layout_.height; ++y) {
      const std::uint8_t* row = data_ + layout_.row_offset(y);
      for (int i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i) * pitch + static_cast<std::size_t>(y)] =
            layout_.palette[common::bmp_index_at(row, first + i, bits)];
      }
    }
    return;
  }
  // Each row of a strip lies on a page of its own, too far from the last one for the
  // processor to guess: the rows a few ahead are fetched while this one is copied.
  constexpr int kAhead = 16;
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  const std::size_t begin = static_cast<std::size_t>(first) * step;
  const std::size_t bytes = static_cast<std::size_t>(count) * step;
  for (int y = 0; y < layout_.height; ++y) {
    if (y + kAhead < layout_.height) {
      const std::uint8_t* ahead = data_ + layout_.row_offset(y + kAhead) + begin;
      for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(ahead + at);
      // The strip may start in the middle of a cache line: 10 bytes from offset 60 of a 64-byte
      // line end in the next line, which the loop above does not reach.
      __builtin_prefetch(ahead + bytes - 1);
    }
    const std::uint8_t* in = data_ + layout_.row_offset(y) + begin;
    std::uint32_t* to = out + y;
    for (int i = 0; i < count; ++i, in += step)
      to[static_cast<std::size_t>(i) * pitch] = Rgb(in[2], in[1], in[0]);
  }
}

// Changes the held bytes at once, so later reads and Save see the new colours. Coordinates are not
// checked here and must lie within the bitmap; in a palette bitmap each colour must be in the
// table, or FirstIndexOf throws with the earlier repaints already applied.
void InPlaceBitmap::write(std::span<const common::Repaint> repaints) {
  const int bits = layout_.bits;
  for (const common::Repaint& r : repaints) {
    std::uint8_t* row = data_ + layout_.row_offset(r.y);
    if (bits == 24 || bits == 32) {
      PutColour(row + static_cast<std::size_t>(r.x) * static_cast<std::size_t>(bits / 8), r.colour);
    } else {
      // A repainted pixel has a colour other than that of its index.
      common::set_bmp_index_at(row, r.x, bits, FirstIndexOf(layout_.palette, r.colour, name_));
    }
  }
}

// The held bytes already are a complete BMP file, so they are written without conversion, also
// when the source was a PNG.
void InPlaceBitmap::Save(const std::filesystem::path& path) const {
  WriteFileReplacing(path, data_, size_);
}

}  // namespace tupfex
