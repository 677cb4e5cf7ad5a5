#pragma once

// BMP files: their headers, read and written in one place, and where the
// pixels and colours of a file lie in its bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace common {

// The file header (14 bytes) and the smallest info header (40 bytes).
inline constexpr std::size_t kBmpFileHeaderBytes = 14;
inline constexpr std::size_t kBmpHeaderBytes = 54;

// The fields of the two headers at the start of a BMP file.
struct BmpHeader {
  std::uint32_t file_size = 0;
  std::uint32_t pixel_offset = kBmpHeaderBytes;  // where the pixels start
  std::uint32_t info_size = 40;                  // the info header's own size
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;  // per pixel
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;  // bytes of pixels; 0 is allowed when uncompressed
  std::int32_t x_pixels_per_metre = 3780;
  std::int32_t y_pixels_per_metre = 3780;
  std::uint32_t colours_used = 0;  // entries of the colour table; 0: all 2^bits
  std::uint32_t colours_important = 0;
};

// The 54 bytes of a header.
std::array<std::uint8_t, kBmpHeaderBytes> encode_bmp_header(const BmpHeader& header);

// The header of the uncompressed 24-bit bitmaps terravel writes: `width` x
// `height` pixels right behind the header, rows padded to four bytes, 3780
// pixels per metre, the image size left 0.
BmpHeader bmp24_header(std::int32_t width, std::int32_t height);

// The header of a file that starts with `bytes`; nothing when it holds fewer
// than 54 bytes or does not start with "BM".
std::optional<BmpHeader> decode_bmp_header(std::span<const std::uint8_t> bytes);

// The bytes of one row of pixels: rows are padded to a multiple of four.
constexpr std::uint64_t bmp_row_bytes(std::uint64_t width, int bits) {
  return (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
}

// What makes a BMP file unusable, in the order the readers check for it.
enum class BmpFault {
  none,
  not_bmp,               // the file does not start with "BM"
  truncated,             // it ends inside its headers, colour masks or pixels
  old_header,            // the 12-byte header of the oldest BMP files
  damaged_header,        // a header shorter than 40 bytes, or pixels said to start
                         // inside the headers or past the end of the file
  invalid_size,          // a width that is not positive or a height of 0
  unsupported_bits,      // bits per pixel other than 1, 4, 8, 24 and 32
  unsupported_masks,     // 32-bit bit fields other than 8 bits each of red, green, blue
  compressed,            // any other compression
  too_large,             // more than kMaxBmpPixels pixels
  damaged_colour_table,  // the colour table reaches into the pixels
};

// The checks of the uncompressed 24-bit bitmaps terravel reads: an info
// header of at least 40 bytes, 24 bits per pixel, no compression. Their size
// and where their pixels lie are left to the reader.
BmpFault check_bmp24_header(const BmpHeader& header);

// The largest bitmap read_bmp_layout takes on: 256 mega pixels, a gigabyte of
// colours in memory and ten times a full world map.
inline constexpr std::uint64_t kMaxBmpPixels = std::uint64_t{1} << 28;

// Where the pixels of a BMP file lie in its bytes, and the colours its
// indices stand for.
struct BmpLayout {
  BmpHeader header;  // as the file holds it, as far as it was read
  int width = 0;
  int height = 0;  // the number of rows, whichever way round they are stored
  int bits = 0;
  bool bottom_up = true;
  std::size_t pixel_offset = 0;
  std::size_t stride = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB; empty above 8 bits per pixel

  // Where row y, counted from the top, starts.
  std::size_t row_offset(int y) const {
    const std::size_t row =
        bottom_up ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
    return pixel_offset + row * stride;
  }
};

// Reads and checks the headers and the colour table of a whole BMP file, and
// that its pixels fit in it: an uncompressed bitmap of 1, 4, 8, 24 or 32 bits
// per pixel (32 also as bit fields in the usual places), rows stored either way
// round. On a fault, `layout.header` holds what was read of the header.
BmpFault read_bmp_layout(std::span<const std::uint8_t> file, BmpLayout& layout);

// The colour index of pixel x in a row of a 1-, 4- or 8-bit bitmap (the
// leftmost pixel in the high bits of a byte), and the same written.
inline unsigned bmp_index_at(const std::uint8_t* row, int x, int bits) {
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
  const unsigned shift = static_cast<unsigned>(8 - bits) - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}
inline void set_bmp_index_at(std::uint8_t* row, int x, int bits, unsigned index) {
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
  const unsigned shift = static_cast<unsigned>(8 - bits) - static_cast<unsigned>(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | (index << shift & mask));
}

// A pixel whose colour index lies past the end of the colour table.
struct BadColourIndex {
  int x = 0;
  int y = 0;  // counted from the top
  unsigned index = 0;
};

// The first such pixel of a palette bitmap, in rows from the top; nothing when
// every index has its colour. `file` holds the bytes `layout` was read from.
std::optional<BadColourIndex> find_bad_colour_index(const BmpLayout& layout,
                                                    std::span<const std::uint8_t> file);

}  // namespace common
