/*
 * Encodes raw RGBA bytes as a PNG held in a string. encode_png checks the size, creates libpng's
 * two structs and hands them to write_png, where setjmp turns a libpng error into a false return.
 * Both outcomes come back through encode_png, which frees the structs before it returns the string
 * or throws.
 */
#include "app/viewer/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <stdexcept>

namespace terravel::viewer {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// append has already stored the bytes, so nothing is left to flush. A null here would select
// libpng's default flush, which takes the io pointer for a FILE.
void flush(png_structp) {}

void ignore_warning(png_structp, png_const_charp) {}

// Writes the picture into `out`; false when libpng gave up (it then jumps
// back here from its error handler).
bool write_png(png_structp png, png_infop info, std::string& out,
               std::span<const std::uint8_t> rgba, int width, int height) {
  // Must precede the calls below, since their errors jump here. `out` belongs to the caller, so
  // the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, append, flush);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * row);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string encode_png(std::span<const std::uint8_t> rgba, int width, int height) {
  // The factors are widened before they are multiplied, so a large picture cannot overflow int;
  // 256 x 256 needs 262144 bytes.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("encode_png: the pixels do not fill the picture");
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string out;
  const bool written = info && write_png(png, info, out, rgba, width, height);
  // Also copes with a null png or info, so a failed creation takes this same path.
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("encode_png: libpng could not write the picture");
  return out;
}

}  // namespace terravel::viewer
