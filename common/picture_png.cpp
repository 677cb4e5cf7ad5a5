// PNG files through libpng. libpng reports its errors by longjmp: every call
// into it happens in a small function of its own that holds no object with a
// destructor, so that the jump skips nothing that needs one.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/bmp.h"
#include "common/picture_impl.h"

namespace common {

namespace {

// Interlaced files are gathered whole before their rows are handed on; past
// this many pixels they are refused rather than held.
constexpr std::uint64_t kMaxInterlacedPixels = kMaxBmpPixels;

struct PngDecoder final : PictureReader::Impl {
  const File& file;
  std::uint64_t size = 0;
  png_structp png = nullptr;
  png_infop png_info = nullptr;
  char error[200] = {};  // libpng's last message
  // What has been read of the file and not yet handed to libpng.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t{1} << 16);
  std::size_t buffer_at = 0, buffer_end = 0;
  std::uint64_t file_at = 0;
  bool read_failed = false;
  int passes = 1;
  png_byte type = 0, depth = 0;  // as the file holds them, before the changes asked for
  bool used = false;             // libpng reads a file once

  PngDecoder(const File& f, std::uint64_t file_size) : file(f), size(file_size) {}
  ~PngDecoder() override { png_destroy_read_struct(&png, &png_info, nullptr); }

  void open();
  void read(int rows, int columns, bool top_first, const PictureReader::BandFn& fn) override;
  [[noreturn]] void fail();
};

void on_error(png_structp png, png_const_charp message) {
  auto* d = static_cast<PngDecoder*>(png_get_error_ptr(png));
  std::snprintf(d->error, sizeof d->error, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep to, std::size_t n) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  while (n > 0) {
    if (d->buffer_at == d->buffer_end) {
      const ReadResult got = d->file.read_at(d->file_at, d->buffer.data(), d->buffer.size());
      if (got.error || got.bytes == 0) {
        d->read_failed = true;
        png_error(png, got.error ? "the file could not be read" : "the file ends early");
      }
      d->file_at += got.bytes;
      d->buffer_at = 0;
      d->buffer_end = got.bytes;
    }
    const std::size_t take = std::min(n, d->buffer_end - d->buffer_at);
    std::memcpy(to, d->buffer.data() + d->buffer_at, take);
    d->buffer_at += take;
    to += take;
    n -= take;
  }
}

// The calls into libpng, each behind its own setjmp.
bool read_header(PngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &d, on_read);
  png_read_info(d.png, d.png_info);
  const png_byte type = d.type = png_get_color_type(d.png, d.png_info);
  const png_byte depth = d.depth = png_get_bit_depth(d.png, d.png_info);
  // Every pixel becomes blue, green and red, as a 24-bit BMP save holds it.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
  if (depth == 16) png_set_strip_16(d.png);  // the high byte
  if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(d.png);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(d.png);
  png_set_bgr(d.png);
  d.passes = png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.png_info);
  return true;
}

bool read_row(PngDecoder& d, png_bytep row) {
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_read_row(d.png, row, nullptr);
  return true;
}

void PngDecoder::fail() {
  if (read_failed && std::strcmp(error, "the file ends early") == 0)
    throw PictureError("is a PNG that ends before its pixels do; fix: " + picture_fix());
  throw PictureError("is a damaged PNG (" + std::string(error) + "); fix: " + picture_fix());
}

const char* type_name(png_byte type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grey with alpha";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_RGB:
      return "RGB";
    default:
      return "RGBA";
  }
}

void PngDecoder::open() {
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (png) png_info = png_create_info_struct(png);
  if (!png || !png_info) throw std::bad_alloc();
  if (!read_header(*this)) fail();
  info.format = PictureFormat::png;
  info.kind = std::string("a PNG (") + type_name(type) + ")";
  info.bits = depth;
  info.width = static_cast<std::int32_t>(png_get_image_width(png, png_info));
  info.height = static_cast<std::int32_t>(png_get_image_height(png, png_info));
  info.top_down = true;
  if (depth == 16) info.note = "has 16 bits per channel: the high byte of each is read";
  if (png_get_rowbytes(png, png_info) != static_cast<std::size_t>(info.width) * 3)
    throw PictureError("is a PNG whose rows do not come out as 3 bytes a pixel; fix: " +
                       picture_fix());
  if (passes > 1 &&
      static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height) >
          kMaxInterlacedPixels)
    throw PictureError("is an interlaced PNG of " + std::to_string(info.width) + " x " +
                       std::to_string(info.height) +
                       " pixels, too large to gather at once; fix: save it without interlacing");
}

void PngDecoder::read(int rows, int columns, bool, const PictureReader::BandFn& fn) {
  rows = std::clamp(rows, 0, info.height);
  columns = std::clamp(columns, 0, info.width);
  if (rows == 0 || columns == 0) return;
  if (used) throw PictureError("is a PNG, read once only");
  used = true;
  const std::size_t row_bytes = static_cast<std::size_t>(info.width) * 3;
  const std::uint8_t* pixels[kPictureBand];
  if (passes == 1) {
    std::vector<std::uint8_t> band(row_bytes * kPictureBand);
    for (int y0 = 0; y0 < rows; y0 += kPictureBand) {
      const int n = std::min(rows - y0, kPictureBand);
      for (int i = 0; i < n; ++i) {
        std::uint8_t* row = band.data() + static_cast<std::size_t>(i) * row_bytes;
        if (!read_row(*this, row)) fail();
        pixels[i] = row;
      }
      fn(y0, n, pixels);
    }
    return;
  }
  // Every pass visits every row: the rows wanted are gathered whole first.
  std::vector<std::uint8_t> whole(row_bytes * static_cast<std::size_t>(rows));
  std::vector<std::uint8_t> scratch(row_bytes);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < info.height; ++y) {
      std::uint8_t* row =
          y < rows ? whole.data() + static_cast<std::size_t>(y) * row_bytes : scratch.data();
      if (!read_row(*this, row)) fail();
    }
  for (int y0 = 0; y0 < rows; y0 += kPictureBand) {
    const int n = std::min(rows - y0, kPictureBand);
    for (int i = 0; i < n; ++i)
      pixels[i] = whole.data() + static_cast<std::size_t>(y0 + i) * row_bytes;
    fn(y0, n, pixels);
  }
}

}  // namespace

bool png_supported() { return true; }

std::unique_ptr<PictureReader::Impl> open_png(const File& file, std::uint64_t size) {
  auto d = std::make_unique<PngDecoder>(file, size);
  d->open();
  return d;
}

}  // namespace common
