/*
 * Opens a painted picture and hands its rows out as blue, green and red bytes. The PictureReader
 * constructor looks at the first bytes, chooses the BMP or PNG decoder by signature, and otherwise
 * throws a PictureError that names what the file seems to be. For a BMP, open() must run first: it
 * checks the header and sets the pixel offset, stride, row length and palette that later reads
 * use. Those reads go through read_range() and convert_band() in bands of at most kPictureBand
 * rows, or straight from the file for a narrow part. They leave the decoder's fields unchanged and
 * use buffers of their own.
 */
#include "common/picture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/bmp.h"
#include "common/picture_impl.h"

namespace common {

namespace {

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kJpeg = 4;
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

// Puts four bytes together lowest first, whatever the host's byte order or the pointer's
// alignment: 28 00 00 00 in hex gives 40. The caller must make sure that four bytes are there.
std::uint32_t u32_at(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

[[noreturn]] void refuse(const std::string& what) {
  throw PictureError(what + "; fix: " + picture_fix());
}

// Reads `n` bytes at `offset`; false when the file ends first.
bool read_exactly(const File& file, std::uint64_t offset, std::uint8_t* to, std::size_t n) {
  if (n == 0) return true;
  const ReadResult got = file.read_at(offset, to, n);
  // An I/O error throws here, while a short read returns false, so that each caller can say what
  // was cut off.
  if (got.error)
    throw PictureError("could not be read (" + got.error.message() + "); fix: make it readable");
  return got.bytes == n;
}

std::string hex_byte(std::uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// What a file that holds no picture this reader knows begins with.
[[noreturn]] void refuse_unknown(const std::uint8_t* start, std::size_t n) {
  // The length comes from strlen, so a magic that contains a zero byte cannot be tested this way;
  // the TIFF check below compares four bytes by memcmp for that reason.
  auto begins = [&](const char* magic) {
    const std::size_t len = std::strlen(magic);
    return n >= len && std::memcmp(start, magic, len) == 0;
  };
  if (n >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) refuse("is a JPEG");
  if (begins("GIF87a") || begins("GIF89a")) refuse("is a GIF");
  if (begins("II*") || begins("MM")) {
    if (n >= 4 && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0))
      refuse("is a TIFF");
  }
  // Bytes 4 to 7 of a RIFF file hold its length, so they are skipped and the kind is looked for at
  // byte 8.
  if (n >= 12 && begins("RIFF") && std::memcmp(start + 8, "WEBP", 4) == 0) refuse("is a WebP");
  std::string text;
  // Quotes at most 16 printable bytes and stops at a space, a control byte or a quotation mark,
  // which would end the quoted text early. A file starting with "%PDF-1.7" and a newline is
  // reported as "%PDF-1.7".
  for (std::size_t i = 0; i < n && i < 16; ++i) {
    const std::uint8_t c = start[i];
    if (c < 0x21 || c > 0x7E || c == '"') break;
    text.push_back(static_cast<char>(c));
  }
  if (!text.empty()) refuse("is not an image (it begins with \"" + text + "\")");
  std::string bytes;
  // Reached when the very first byte is not quotable; up to four bytes are shown in hex, such as
  // "00 01 02 03". The constructor has already refused an empty file, so there is at least one.
  for (std::size_t i = 0; i < n && i < 4; ++i) bytes += (i ? " " : "") + hex_byte(start[i]);
  refuse("is not an image (it begins with the bytes " + bytes + ")");
}

std::string size_text(std::int64_t width, std::int64_t rows) {
  return std::to_string(width) + " x " + std::to_string(rows);
}

// ---------------------------------------------------------------------------------------
// BMP

struct BmpDecoder final : PictureReader::Impl {
  // Held by reference: the file must outlive the decoder, since each later read goes back to it.
  const File& file;
  std::uint64_t size = 0;
  std::uint64_t pixel_offset = 0;
  std::uint64_t stride = 0;           // bytes from one row to the next
  std::uint64_t row_data = 0;         // bytes of pixels in a row (the last row needs no padding)
  std::vector<std::uint8_t> palette;  // blue, green, red per entry

  BmpDecoder(const File& f, std::uint64_t file_size) : file(f), size(file_size) {}

  void open(const std::uint8_t* head, std::size_t got);
  // Reads the palette of a file of 8 bits or fewer; returns where the
  // headers, masks and colour table end.
  std::uint64_t read_colour_table(const BmpHeader& h, std::uint32_t info_size,
                                  const std::uint8_t* head, std::size_t got);
  void read(int rows, int columns, bool top_first, const PictureReader::BandFn& fn) override {
    // A top-down file is read from the top in either case; top_first changes the order only for a
    // bottom-up one.
    read_range(0, rows, columns, top_first || info.top_down, fn);
  }
  bool rows_anywhere() const override { return true; }
  void read_rows(int first, int end, int columns, const PictureReader::BandFn& fn) const override {
    read_range(first, end, columns, info.top_down, fn);
  }
  // Rows first .. end - 1, from the top down or from the bottom up.
  void read_range(int first, int end, int columns, bool from_top,
                  const PictureReader::BandFn& fn) const;
  // One band's pixels as blue, green and red bytes.
  void convert_band(const std::uint8_t* band, std::int64_t first, int y0, int n, int columns,
                    std::uint8_t* converted, const std::uint8_t** pixels) const;
  void read_part(int y_begin, int y_end, int x_begin, int x_end,
                 const PictureReader::BandFn& fn) override;
};

std::string depth_kind(int bits) {
  return (bits == 8 ? "an " : "a ") + std::to_string(bits) + "-bit BMP";
}

// Refuses the depths and compressions that are not read.
void check_bmp_encoding(const BmpHeader& h, const std::uint8_t* head, std::size_t got) {
  const int bits = h.bits;
  const std::uint32_t c = h.compression;
  // Bit fields masks follow a 40-byte info header, or lie inside a longer one:
  // at byte 54 either way.
  auto mask = [&](int i) {
    const std::size_t at = kBmpHeaderBytes + 4 * static_cast<std::size_t>(i);
    // A mask beyond the bytes read counts as 0. For a 16-bit file that only makes the message say
    // 5-5-5; the 32-bit path checks the length before it trusts a mask.
    return at + 4 <= got ? u32_at(head + at) : 0;
  };
  if (c == kRle8 || c == kRle4) refuse("is a BMP with RLE compression");
  if (c == kJpeg) refuse("is a BMP holding a JPEG");
  if (c == kPng) refuse("is a BMP holding a PNG");
  // Comes before the general depth check so that the message can name the layout. A green mask of
  // 0x07E0 has six bits set, which means 5-6-5.
  if (bits == 16) {
    const bool bit_fields = c == kBitFields || c == kAlphaBitFields;
    refuse(std::string("is a 16-bit BMP (") +
           (bit_fields && mask(1) == 0x07E0 ? "5-6-5" : "5-5-5") + ")");
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    refuse("is a BMP of " + std::to_string(bits) + " bits per pixel");
  if (c == kBitFields || c == kAlphaBitFields) {
    if (bits != 32) refuse("is " + depth_kind(bits) + " with bit fields, which it cannot have");
    if (kBmpHeaderBytes + 12 > got) refuse("is a BMP cut short inside its colour masks");
    // Only these masks put blue, green and red in the first three bytes of a pixel, the order in
    // which convert_band() copies them.
    if (mask(0) != 0xFF0000 || mask(1) != 0xFF00 || mask(2) != 0xFF)
      refuse("is a 32-bit BMP with unusual colour masks (red " + std::to_string(mask(0)) +
             ", green " + std::to_string(mask(1)) + ", blue " + std::to_string(mask(2)) + ")");
  } else if (c != kUncompressed) {
    refuse("is a BMP compressed in a way that is not read (compression " + std::to_string(c) + ")");
  }
}

void BmpDecoder::open(const std::uint8_t* head, std::size_t got) {
  // The info header's size lies in bytes 14 to 17, so 18 bytes are needed before it can be read.
  if (got < 18) refuse("is a BMP cut short inside its header");
  const std::uint32_t info_size = u32_at(head + 14);
  if (info_size == 12) refuse("is a BMP with the old 12-byte header");
  if (info_size < 40)
    refuse("is a damaged BMP (its info header says it is " + std::to_string(info_size) +
           " bytes long)");
  if (got < kBmpHeaderBytes) refuse("is a BMP cut short inside its header");
  const BmpHeader h = *decode_bmp_header({head, got});
  const int bits = h.bits;
  info.format = PictureFormat::bmp;
  info.bits = bits;

  check_bmp_encoding(h, head, got);
  if (h.width < 0) refuse("has a negative width");

  // Widened before the sign is changed: the lowest 32-bit height, -2147483648, has no positive
  // counterpart in 32 bits.
  const std::int64_t rows = h.height < 0 ? -std::int64_t{h.height} : std::int64_t{h.height};
  info.width = h.width;
  info.height = static_cast<std::int32_t>(std::min<std::int64_t>(rows, INT32_MAX));
  info.top_down = h.height < 0;
  // Must be set before read_colour_table() is called, because its refusal quotes info.kind.
  info.kind = depth_kind(bits) + (bits <= 8 ? " with a palette" : "");

  // Where the headers, masks and colour table end. The pixels of a 24-bit file
  // start where its header says, or right behind the 54 header bytes when it
  // names an offset inside them.
  const std::uint64_t headers_end = read_colour_table(h, info_size, head, got);
  pixel_offset = std::max<std::uint64_t>(h.pixel_offset, kBmpHeaderBytes);
  if (bits != 24 && pixel_offset < headers_end)
    refuse("is " + info.kind + " whose header lies about where its pixels start (at byte " +
           std::to_string(h.pixel_offset) + ", inside the header" +
           (bits <= 8 ? " or colour table)" : ")"));

  stride = bmp_row_bytes(static_cast<std::uint64_t>(h.width), bits);
  // Bits rounded up to whole bytes: 10 pixels of 4 bits are 40 bits, so 5 bytes, while the stride
  // is 8 because BMP rows are padded to a multiple of 4.
  row_data = (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(bits) + 7) / 8;
  // Padding counts for all rows but the last: three such rows need 8 * 2 + 5 = 21 bytes. An empty
  // picture is handled apart, as rows - 1 would wrap round when made unsigned.
  const std::uint64_t data =
      rows == 0 || h.width == 0 ? 0 : stride * static_cast<std::uint64_t>(rows - 1) + row_data;
  // The first comparison keeps the unsigned subtraction in the second from wrapping. Once this
  // passes, a short read later on means that the file has changed.
  if (pixel_offset > size || size - pixel_offset < data)
    refuse("ends before its pixels do (its header says " + size_text(h.width, rows) +
           " pixels of " + std::to_string(bits) + " bits, " + std::to_string(data) +
           " bytes from byte " + std::to_string(pixel_offset) + "; the file has " +
           std::to_string(size) + ")");
}

std::uint64_t BmpDecoder::read_colour_table(const BmpHeader& h, std::uint32_t info_size,
                                            const std::uint8_t* head, std::size_t got) {
  const int bits = h.bits;
  const std::uint32_t c = h.compression;
  std::uint64_t headers_end = kBmpHeaderBytes;
  if (bits <= 8) {
    std::size_t entries = std::size_t{1} << bits;
    // A count of 0, or one above what the depth can address, leaves the full table: 16 entries at
    // 4 bits, 256 at 8 bits. A smaller count shortens it, and convert_band() then refuses indexes
    // past its end.
    if (h.colours_used != 0 && h.colours_used < entries) entries = h.colours_used;
    // Computed in 64 bits so that a huge info_size from the file cannot wrap round to a small
    // offset.
    const std::uint64_t table = kBmpFileHeaderBytes + std::uint64_t{info_size};
    headers_end = table + 4 * entries;
    // Behind a long info header the table lies past the bytes read first.
    std::vector<std::uint8_t> entry_bytes(4 * entries);
    if (headers_end <= got)
      std::memcpy(entry_bytes.data(), head + table, entry_bytes.size());
    else if (headers_end > size ||
             !read_exactly(file, table, entry_bytes.data(), entry_bytes.size()))
      refuse("is " + info.kind + " whose colour table runs past the end of the file");
    // Each entry takes four bytes in the file; the fourth is dropped, so entry i starts at 3 * i
    // in the palette.
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = entry_bytes.data() + 4 * i;
      palette.insert(palette.end(), e, e + 3);
    }
  } else if (c != kUncompressed && info_size == 40) {
    // check_bmp_encoding() has run by now, so only bit fields get here. Behind a 40-byte info
    // header their three masks push the end from 54 to 66; a longer header holds them inside
    // itself.
    headers_end += 12;
  }
  return headers_end;
}

void BmpDecoder::read_range(int first, int end, int columns, bool from_top,
                            const PictureReader::BandFn& fn) const {
  first = std::clamp(first, 0, info.height);
  // Uses the already clamped first as its lower bound, so rows cannot become negative.
  end = std::clamp(end, first, info.height);
  columns = std::clamp(columns, 0, info.width);
  const int rows = end - first;
  if (rows == 0 || columns == 0) return;
  const std::size_t stride_bytes = static_cast<std::size_t>(stride);
  const int most = std::min(rows, kPictureBand);
  // The last row of a band is taken without its padding, which the file may lack after its final
  // row.
  std::vector<std::uint8_t> band(stride_bytes * static_cast<std::size_t>(most - 1) +
                                 static_cast<std::size_t>(row_data));
  std::vector<std::uint8_t> converted;
  if (info.bits != 24)
    converted.resize(static_cast<std::size_t>(columns) * 3 * static_cast<std::size_t>(most));
  // These point into buffers that the next band overwrites and that are freed on return, so fn
  // must use or copy the pixels before it returns.
  const std::uint8_t* pixels[kPictureBand];
  const std::int64_t last_row = info.height - 1;
  auto file_row = [&](std::int64_t y) { return info.top_down ? y : last_row - y; };

  // Bands in the order asked for: a bottom-up file holds the highest y first.
  for (int done = 0; done < rows; done += kPictureBand) {
    const int n = std::min(rows - done, kPictureBand);
    // Counting from the end puts the short band last: rows 0 to 19 from the bottom come as 12 to
    // 19, 4 to 11, then 0 to 3.
    const int y0 = from_top ? first + done : end - done - n;
    // One read covers the band, so it must start at the row lying earliest in the file. In a
    // bottom-up file that is the band's lowest row: with 20 rows, y0 = 12 and n = 8, row 19 is
    // file row 0.
    const std::int64_t first_in_file = info.top_down ? file_row(y0) : file_row(y0 + n - 1);
    const std::size_t length =
        stride_bytes * static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(row_data);
    if (!read_exactly(file, pixel_offset + static_cast<std::uint64_t>(first_in_file) * stride,
                      band.data(), length))
      refuse("ends before its pixels do (it became shorter while it was read)");
    convert_band(band.data(), first_in_file, y0, n, columns, converted.data(), pixels);
    fn(y0, n, pixels);
  }
}

void BmpDecoder::convert_band(const std::uint8_t* band, std::int64_t first, int y0, int n,
                              int columns, std::uint8_t* converted,
                              const std::uint8_t** pixels) const {
  const int bits = info.bits;
  const std::size_t stride_bytes = static_cast<std::size_t>(stride);
  const std::int64_t last_row = info.height - 1;
  for (int i = 0; i < n; ++i) {
    // pixels[i] is always row y0 + i, so a bottom-up band is walked backwards in the buffer. With
    // 20 rows, y0 = 12 and first = 0, i = 0 takes buffer row 7.
    const std::int64_t row = info.top_down ? y0 + i : last_row - (y0 + i);
    const std::uint8_t* in = band + static_cast<std::size_t>(row - first) * stride_bytes;
    if (bits == 24) {
      // Already in the order wanted, so the pointer goes straight into the band without a copy;
      // read_range() leaves converted empty for this depth.
      pixels[i] = in;
      continue;
    }
    std::uint8_t* out = converted + static_cast<std::size_t>(i * columns) * 3;
    pixels[i] = out;
    if (bits == 32) {
      for (int x = 0; x < columns; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
      continue;
    }
    const std::size_t entries = palette.size() / 3;
    for (int x = 0; x < columns; ++x, out += 3) {
      const unsigned index = bmp_index_at(in, x, bits);
      // Checked for each pixel before the palette is read, since a damaged file or a shortened
      // table can give an index past its end. Only the columns asked for are checked.
      if (index >= entries)
        refuse("is " + info.kind + " whose pixel (" + std::to_string(x) + ", " +
               std::to_string(y0 + i) + ") uses colour " + std::to_string(index) +
               " of a palette of " + std::to_string(entries));
      std::memcpy(out, palette.data() + 3 * index, 3);
    }
  }
}

// A BMP's rows lie at known places in its file: only the rows asked for are
// read, from the top down. Where the pixels asked for are less than half of a
// 24-bit row, only they are read, row by row.
void BmpDecoder::read_part(int y_begin, int y_end, int x_begin, int x_end,
                           const PictureReader::BandFn& fn) {
  y_begin = std::clamp(y_begin, 0, info.height);
  y_end = std::clamp(y_end, y_begin, info.height);
  x_begin = std::clamp(x_begin, 0, info.width);
  x_end = std::clamp(x_end, x_begin, info.width);
  if (y_begin == y_end || x_begin == x_end) return;
  const std::size_t skip = static_cast<std::size_t>(x_begin) * 3;
  const std::size_t span = static_cast<std::size_t>(x_end - x_begin) * 3;
  // In a row of 100 pixels (300 bytes), 40 pixels take 120 bytes and are read alone, while 50 take
  // 150 and go through read_range(). That path starts at pixel 0, so it also fills the pixels
  // before x_begin.
  if (info.bits != 24 || 2 * span >= static_cast<std::size_t>(row_data)) {
    read_range(y_begin, y_end, x_end, true, fn);
    return;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(row_data) * kPictureBand);
  const std::uint8_t* pixels[kPictureBand];
  const std::int64_t last_row = info.height - 1;
  for (int y0 = y_begin; y0 < y_end; y0 += kPictureBand) {
    const int n = std::min(y_end - y0, kPictureBand);
    for (int i = 0; i < n; ++i) {
      const std::int64_t in_file = info.top_down ? y0 + i : last_row - (y0 + i);
      std::uint8_t* to =
          row.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(row_data);
      // The same skip applies in the file and in the buffer, so pixels[i] still stands for pixel 0
      // and the caller indexes by the picture's own x.
      if (!read_exactly(file, pixel_offset + static_cast<std::uint64_t>(in_file) * stride + skip,
                        to + skip, span))
        refuse("ends before its pixels do (it became shorter while it was read)");
      pixels[i] = to;
    }
    fn(y0, n, pixels);
  }
}

}  // namespace

// Reads y_end rows from the top and trims the bands: with y_begin = 10, the band of rows 0 to 7 is
// dropped and the band of rows 8 to 15 is passed on as six rows from 10. x_begin is not needed, as
// the rows are decoded from pixel 0. For a PNG this uses up its single read.
void PictureReader::Impl::read_part(int y_begin, int y_end, int, int x_end, const BandFn& band) {
  if (y_end <= y_begin) return;
  read(y_end, x_end, true, [&](int y0, int n, const std::uint8_t* const* pixels) {
    const int skip = std::clamp(y_begin - y0, 0, n);
    if (skip < n) band(y0 + skip, n - skip, pixels + skip);
  });
}

std::string picture_fix() {
  return png_supported() ? "save it as 24-bit, 32-bit or 8-bit with a palette, or as PNG"
                         : "save it as a BMP of 24 bits, 32 bits or 8 bits with a palette";
}

PictureReader::PictureReader(const File& file, std::uint64_t size) {
  // Enough for the largest info header, its masks and a 256-colour table.
  std::uint8_t head[kBmpFileHeaderBytes + 124 + 12 + 1024];
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
  const ReadResult got = file.read_at(0, head, want);
  if (got.error)
    throw PictureError("could not be read (" + got.error.message() + "); fix: make it readable");
  if (got.bytes == 0) refuse("is empty");
  // Two matching bytes are enough to choose BMP; a file that stops soon after them is refused by
  // open() as cut short.
  if (got.bytes >= 2 && head[0] == 'B' && head[1] == 'M') {
    auto bmp = std::make_unique<BmpDecoder>(file, size);
    bmp->open(head, got.bytes);
    // Stored only after open() has succeeded; if it throws, the local pointer frees the decoder.
    impl_ = std::move(bmp);
    return;
  }
  static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (got.bytes >= 8 && std::memcmp(head, kPngSignature, 8) == 0) {
    // The bytes in head are not passed on: the PNG decoder reads the file again from byte 0,
    // signature included.
    impl_ = open_png(file, size);
    return;
  }
  // Does not return, so a constructed reader always has a decoder, and the methods below use impl_
  // without a test.
  refuse_unknown(head, got.bytes);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares that type.
PictureReader::~PictureReader() = default;

const PictureInfo& PictureReader::info() const { return impl_->info; }

void PictureReader::read(int rows, int columns, bool top_first, const BandFn& band) {
  impl_->read(rows, columns, top_first, band);
}

bool PictureReader::rows_anywhere() const { return impl_->rows_anywhere(); }

void PictureReader::read_rows(int first, int end, int columns, const BandFn& band) const {
  impl_->read_rows(first, end, columns, band);
}

void PictureReader::read_part(int y_begin, int y_end, int x_begin, int x_end, const BandFn& band) {
  impl_->read_part(y_begin, y_end, x_begin, x_end, band);
}

}  // namespace common
