/*
 * Builds and reads the 54-byte BMP header and checks a bitmap held in memory before its pixels are
 * used. read_bmp_layout carries the full check: signature, info header size, depth and
 * compression, pixel count, position of the pixels and, up to 8 bits, the colour table. The first
 * fault ends it and is returned as a BmpFault. find_bad_colour_index then works on the layout this
 * produced, with the same file bytes. Numbers are put together byte by byte, lowest first, so
 * neither the machine's byte order nor alignment matters.
 */
#include "common/bmp.h"

namespace common {

namespace {

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;

std::uint16_t u16_at(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Bytes are widened before shifting, as a byte of 0x80 or more shifted by 24 would reach the sign
// bit of an int. The callers must have checked the length.
std::uint32_t u32_at(const std::uint8_t* b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Stores the low 16 bits and drops the rest.
void put16(std::uint8_t* b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

bool is_bmp(std::span<const std::uint8_t> bytes) {
  // The length is tested first, so an empty or one-byte input is simply not a BMP.
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

// The colour masks of 32-bit bit fields follow a 40-byte info header, or lie
// inside a longer one; only red, green and blue where an uncompressed 32-bit
// pixel has them are read.
BmpFault check_compression(const BmpHeader& h, std::span<const std::uint8_t> file) {
  if (h.compression == kBitFields && h.bits == 32) {
    const std::size_t masks = kBmpHeaderBytes;
    if (masks + 12 > file.size()) return BmpFault::truncated;
    if (u32_at(file.data(), masks) != 0xFF0000 || u32_at(file.data(), masks + 4) != 0xFF00 ||
        u32_at(file.data(), masks + 8) != 0xFF)
      return BmpFault::unsupported_masks;
    return BmpFault::none;
  }
  // Bit fields at any depth other than 32 end here too and count as compressed.
  return h.compression == kUncompressed ? BmpFault::none : BmpFault::compressed;
}

// The colour table of a palette bitmap: 2^bits entries, or as many as the
// header says it uses when that is fewer.
BmpFault read_palette(std::span<const std::uint8_t> file, BmpLayout& layout) {
  // Called for 1, 4 or 8 bits, giving 2, 16 or 256 entries. A count of zero in the header means
  // the full table; with 4 bits, a count of 10 gives 10 entries and a count of 20 still gives 16.
  std::size_t entries = std::size_t{1} << layout.bits;
  const std::uint32_t used = layout.header.colours_used;
  if (used != 0 && used < entries) entries = used;
  const std::size_t table = kBmpFileHeaderBytes + layout.header.info_size;
  // The caller has already checked that the pixel offset lies within the file, so a table ending
  // before the pixels can be read without further checks.
  if (table + 4 * entries > layout.pixel_offset) return BmpFault::damaged_colour_table;
  layout.palette.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = file.data() + table + 4 * i;
    // Entries are stored blue, green, red and an unused byte; the palette holds them as 0xRRGGBB.
    layout.palette.push_back(static_cast<std::uint32_t>(entry[2]) << 16 |
                             static_cast<std::uint32_t>(entry[1]) << 8 | entry[0]);
  }
  return BmpFault::none;
}

// The info header's size decides how the rest is read.
BmpFault check_info_size(std::span<const std::uint8_t> file) {
  // The four extra bytes are the size field itself, read next.
  if (file.size() < kBmpFileHeaderBytes + 4) return BmpFault::truncated;
  const std::size_t info_size = u32_at(file.data(), kBmpFileHeaderBytes);
  // Twelve bytes is the old core header, whose width and height are 16-bit fields at other places.
  if (info_size == 12) return BmpFault::old_header;
  if (info_size < 40) return BmpFault::damaged_header;
  // Subtracting from the file size cannot wrap after the first test, while adding to a huge header
  // size might.
  if (info_size > file.size() - kBmpFileHeaderBytes) return BmpFault::truncated;
  return BmpFault::none;
}

BmpFault check_depth(const BmpHeader& h, std::span<const std::uint8_t> file) {
  // A negative height is allowed and means that the top row comes first.
  if (h.width <= 0 || h.height == 0) return BmpFault::invalid_size;
  const int bits = h.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return BmpFault::unsupported_bits;
  return check_compression(h, file);
}

}  // namespace

std::array<std::uint8_t, kBmpHeaderBytes> encode_bmp_header(const BmpHeader& h) {
  std::array<std::uint8_t, kBmpHeaderBytes> b{};
  b[0] = 'B';
  b[1] = 'M';
  put32(b.data(), 2, h.file_size);
  put32(b.data(), 6, 0);  // reserved
  put32(b.data(), 10, h.pixel_offset);
  put32(b.data(), 14, h.info_size);
  put32(b.data(), 18, static_cast<std::uint32_t>(h.width));
  // The cast keeps the bit pattern, so a negative height survives encoding and decoding.
  put32(b.data(), 22, static_cast<std::uint32_t>(h.height));
  put16(b.data(), 26, h.planes);
  put16(b.data(), 28, h.bits);
  put32(b.data(), 30, h.compression);
  put32(b.data(), 34, h.image_size);
  put32(b.data(), 38, static_cast<std::uint32_t>(h.x_pixels_per_metre));
  put32(b.data(), 42, static_cast<std::uint32_t>(h.y_pixels_per_metre));
  put32(b.data(), 46, h.colours_used);
  put32(b.data(), 50, h.colours_important);
  return b;
}

BmpHeader bmp24_header(std::int32_t width, std::int32_t height) {
  // Widened before the sign is turned, because the lowest 32-bit value has no positive
  // counterpart. For 6144 x 4096 the file size becomes 54 + 18432 * 4096 = 75497526.
  const std::uint64_t rows = height < 0 ? -std::int64_t{height} : height;
  BmpHeader h;
  h.file_size = static_cast<std::uint32_t>(
      kBmpHeaderBytes +
      bmp_row_bytes(width < 0 ? 0 : static_cast<std::uint64_t>(width), 24) * rows);
  h.width = width;
  h.height = height;
  return h;
}

// Fails only on fewer than 54 bytes or a wrong signature. The field values are passed on
// unchecked, so callers have to test them.
std::optional<BmpHeader> decode_bmp_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBmpHeaderBytes || !is_bmp(bytes)) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  BmpHeader h;
  h.file_size = u32_at(b, 2);
  h.pixel_offset = u32_at(b, 10);
  h.info_size = u32_at(b, 14);
  h.width = static_cast<std::int32_t>(u32_at(b, 18));
  h.height = static_cast<std::int32_t>(u32_at(b, 22));
  h.planes = u16_at(b, 26);
  h.bits = u16_at(b, 28);
  h.compression = u32_at(b, 30);
  h.image_size = u32_at(b, 34);
  h.x_pixels_per_metre = static_cast<std::int32_t>(u32_at(b, 38));
  h.y_pixels_per_metre = static_cast<std::int32_t>(u32_at(b, 42));
  h.colours_used = u32_at(b, 46);
  h.colours_important = u32_at(b, 50);
  return h;
}

// Judges the header fields alone; dimensions and file length are left to the caller. The info size
// comes first because the later fields have their meaning only in a header of 40 bytes or more.
BmpFault check_bmp24_header(const BmpHeader& h) {
  if (h.info_size == 12) return BmpFault::old_header;
  if (h.info_size < 40) return BmpFault::damaged_header;
  if (h.bits != 24) return BmpFault::unsupported_bits;
  if (h.compression != kUncompressed) return BmpFault::compressed;
  return BmpFault::none;
}

// The layout is reset first and may be partly filled when a fault is returned, so use it only
// after BmpFault::none.
BmpFault read_bmp_layout(std::span<const std::uint8_t> file, BmpLayout& layout) {
  layout = BmpLayout();
  if (!is_bmp(file)) return BmpFault::not_bmp;
  if (const BmpFault fault = check_info_size(file); fault != BmpFault::none) return fault;
  // The info header lies whole inside the file, so the 54 bytes do.
  const BmpHeader h = *decode_bmp_header(file);
  layout.header = h;
  if (const BmpFault fault = check_depth(h, file); fault != BmpFault::none) return fault;

  const std::uint64_t rows =
      static_cast<std::uint64_t>(h.height < 0 ? -std::int64_t{h.height} : std::int64_t{h.height});
  // Two 31-bit sizes multiplied in 64 bits cannot overflow, so the limit is tested on the true
  // pixel count.
  if (static_cast<std::uint64_t>(h.width) * rows > kMaxBmpPixels) return BmpFault::too_large;
  const std::uint64_t stride = bmp_row_bytes(static_cast<std::uint64_t>(h.width), h.bits);
  // Also guards the subtraction below, which would wrap if the offset lay beyond the end of the
  // file.
  if (h.pixel_offset < kBmpFileHeaderBytes + h.info_size || h.pixel_offset > file.size())
    return BmpFault::damaged_header;
  if (stride * rows > file.size() - h.pixel_offset) return BmpFault::truncated;

  layout.width = h.width;
  layout.height = static_cast<int>(rows);
  layout.bits = h.bits;
  layout.bottom_up = h.height > 0;
  layout.pixel_offset = h.pixel_offset;
  layout.stride = static_cast<std::size_t>(stride);
  return layout.bits <= 8 ? read_palette(file, layout) : BmpFault::none;
}

std::optional<BadColourIndex> find_bad_colour_index(const BmpLayout& layout,
                                                    std::span<const std::uint8_t> file) {
  const std::size_t entries = layout.palette.size();
  // A full table has an entry for every index the bits can form, so only a shortened one needs the
  // scan. With 4 bits and 10 entries, indices 10 to 15 are bad.
  if (layout.bits > 8 || entries >= (std::size_t{1} << layout.bits)) return std::nullopt;
  for (int y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = file.data() + layout.row_offset(y);
    for (int x = 0; x < layout.width; ++x) {
      const unsigned index = bmp_index_at(row, x, layout.bits);
      // Stops at the first bad pixel, going row by row from y 0 and by rising x within a row.
      if (index >= entries) return BadColourIndex{x, y, index};
    }
  }
  return std::nullopt;
}

}  // namespace common
