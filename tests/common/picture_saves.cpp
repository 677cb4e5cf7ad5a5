/*
 * Builds the bytes of BMP and PNG files in memory from one grid of colours. A table pairs each
 * save with a name and a PNG flag, and a single switch turns the chosen save into parameters for
 * one of two builders. The BMP builder sets header, palette and rows at computed offsets by hand;
 * the PNG builder packs rows and leaves the format to libpng. Both use the same palette collector,
 * and both answer a picture that does not fit with an empty string.
 */
#include "picture_saves.h"

#include <algorithm>

#include "common/bmp.h"

#if TERRAVEL_TEST_PNG
#include <png.h>
#endif

namespace picture_saves {

namespace {

// Little-endian, as BMP wants it: 0x1516 is stored as 16 15. The string must already reach past at
// + 1, since nothing here grows it.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// The first row gives the width for all rows, so no later row may be shorter: the encoders index
// every row up to this width.
int width_of(const Pixels& p) { return p.empty() ? 0 : static_cast<int>(p[0].size()); }
int height_of(const Pixels& p) { return static_cast<int>(p.size()); }

// The picture's colours in the order met, at most `most`; false when there are more.
bool palette_of(const Pixels& p, std::size_t most, std::vector<std::uint32_t>& palette) {
  for (const auto& row : p)
    for (std::uint32_t c : row)
      if (std::find(palette.begin(), palette.end(), c) == palette.end()) {
        // Tested before the push, so exactly `most` colours still pass: with most = 2 the third
        // distinct colour fails, and the palette is left holding the first two.
        if (palette.size() == most) return false;
        palette.push_back(c);
      }
  return true;
}

// Only the PNG builder calls this, so a build without libpng would otherwise warn about it.
[[maybe_unused]] bool is_grey(const Pixels& p) {
  for (const auto& row : p)
    for (std::uint32_t c : row)
      if ((c & 0xFF) != (c >> 8 & 0xFF) || (c & 0xFF) != (c >> 16 & 0xFF)) return false;
  return true;
}

std::string bmp(const Pixels& p, int bits, std::uint32_t info_size, bool top_down,
                bool bit_fields) {
  const int w = width_of(p), h = height_of(p);
  std::vector<std::uint32_t> palette;
  // 1, 4 and 8 bits allow 2, 16 and 256 colours. At 24 and 32 bits the palette stays empty and
  // adds nothing to the pixel offset.
  if (bits <= 8 && !palette_of(p, std::size_t{1} << bits, palette)) return {};
  // Behind a 40-byte header the three masks are 12 extra bytes; a longer header has them inside.
  // Either way they start at byte 54, which is 14 + 40.
  const std::uint32_t masks = bit_fields && info_size == 40 ? 12 : 0;
  // Example: an 8-bit save with 3 colours has its pixels at 14 + 40 + 0 + 12 = 66.
  const std::uint32_t offset =
      14 + info_size + masks + 4 * static_cast<std::uint32_t>(palette.size());
  const std::size_t stride =
      static_cast<std::size_t>(common::bmp_row_bytes(static_cast<std::uint64_t>(w), bits));
  // Filled with zeros, so header fields not set below, such as the resolution and the tail of a
  // 124-byte header, read as 0.
  std::string out(offset + stride * static_cast<std::size_t>(h), '\0');
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<std::uint32_t>(out.size()));
  put32(out, 10, offset);
  put32(out, 14, info_size);
  put32(out, 18, static_cast<std::uint32_t>(w));
  // A negative height marks top-down rows; the cast keeps its two's complement bits, so -3 is
  // stored as 0xFFFFFFFD.
  put32(out, 22, static_cast<std::uint32_t>(top_down ? -h : h));
  put16(out, 26, 1);
  put16(out, 28, static_cast<std::uint32_t>(bits));
  put32(out, 30, bit_fields ? 3 : 0);
  put32(out, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(h)));
  put32(out, 46, static_cast<std::uint32_t>(palette.size()));
  if (bit_fields) {
    put32(out, 54, 0xFF0000);
    put32(out, 58, 0xFF00);
    put32(out, 62, 0xFF);
    // The alpha mask ends at byte 70, just where a 56-byte header ends; with a shorter one it
    // would overwrite what follows the header.
    if (info_size >= 56) put32(out, 66, 0xFF000000u);
  }
  // Little-endian 0x00RRGGBB gives the entry order blue, green, red, zero.
  for (std::size_t i = 0; i < palette.size(); ++i)
    put32(out, 14 + info_size + masks + 4 * i, palette[i]);
  for (int y = 0; y < h; ++y) {
    // Bottom-up files store the last row first: with h = 3, picture row 0 goes to stored row 2.
    const std::size_t row = offset + stride * static_cast<std::size_t>(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (bits >= 24) {
        const std::size_t at = row + static_cast<std::size_t>(x * bits / 8);
        out[at] = static_cast<char>(c & 0xFF);
        out[at + 1] = static_cast<char>(c >> 8 & 0xFF);
        out[at + 2] = static_cast<char>(c >> 16 & 0xFF);
        if (bits == 32) out[at + 3] = static_cast<char>(0x40 + x);  // alpha, not read
        continue;
      }
      // The search cannot miss, because palette_of has gathered every colour of this same picture.
      const auto index =
          static_cast<unsigned>(std::find(palette.begin(), palette.end(), c) - palette.begin());
      common::set_bmp_index_at(reinterpret_cast<std::uint8_t*>(out.data() + row), x, bits, index);
    }
    // Padding that is not zero: a reader must skip it, not read it.
    for (std::size_t at = static_cast<std::size_t>((w * bits + 7) / 8); at < stride; ++at)
      out[row + at] = '\x5A';
  }
  return out;
}

#if TERRAVEL_TEST_PNG
// The io pointer is the string given to png_set_write_fn. The length is passed along because PNG
// data contains zero bytes.
void on_write(png_structp png, png_bytep data, std::size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Does nothing, but must be supplied: given null, libpng may fall back to its own flush, which
// takes the io pointer for a FILE.
void on_flush(png_structp) {}

// Owns nothing: the palette and rows belong to the caller and must outlive write_png. A null
// palette means that no PLTE chunk is written.
struct PngImage {
  int width, height, depth, type;
  bool interlaced;
  png_color* palette;
  int palette_size;
  png_bytep* rows;
};

// Every local here is set before setjmp and never after.
bool write_png(const PngImage& im, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here with a nonzero value. `out` may by then hold part of a file,
  // which the caller must drop.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, on_write, on_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(im.width), static_cast<png_uint_32>(im.height),
               im.depth, im.type, im.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (im.palette) png_set_PLTE(png, info, im.palette, im.palette_size);
  png_write_info(png, info);
  // Adam7 takes 7 passes, other saves 1. Each pass is handed all the full rows, and libpng picks
  // out the pixels it needs.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < im.height; ++y) png_write_row(png, im.rows[y]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string png(const Pixels& p, Save save) {
  const int w = width_of(p), h = height_of(p);
  int type = PNG_COLOR_TYPE_RGB, depth = 8;
  std::vector<std::uint32_t> palette;
  switch (save) {
    case Save::png_rgba:
      type = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    case Save::png_palette:
      // The depth stays 8 however few the colours, so each index fills one byte and 256 is the
      // limit.
      if (!palette_of(p, 256, palette)) return {};
      type = PNG_COLOR_TYPE_PALETTE;
      break;
    case Save::png_grey:
    case Save::png_grey_alpha:
      if (!is_grey(p)) return {};
      type = save == Save::png_grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA;
      break;
    case Save::png_rgb16:
      depth = 16;
      break;
    default:
      break;
  }
  std::vector<png_color> colours;
  for (std::uint32_t c : palette)
    colours.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8 & 0xFF),
                       static_cast<png_byte>(c & 0xFF)});
  std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::vector<png_byte>& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const auto r = static_cast<png_byte>(c >> 16), g = static_cast<png_byte>(c >> 8 & 0xFF),
                 b = static_cast<png_byte>(c & 0xFF);
      const auto alpha = static_cast<png_byte>(0x80 + x);  // not read
      switch (type) {
        case PNG_COLOR_TYPE_PALETTE:
          row.push_back(static_cast<png_byte>(std::find(palette.begin(), palette.end(), c) -
                                              palette.begin()));
          break;
        case PNG_COLOR_TYPE_GRAY:
          row.push_back(b);
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          row.insert(row.end(), {b, alpha});
          break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
          row.insert(row.end(), {r, g, b, alpha});
          break;
        default:
          // PNG puts the high byte of a 16-bit sample first, so red 0x12 becomes 12 ED, and a
          // reader that takes the wrong byte gets another colour.
          if (depth == 16)  // the low bytes differ from the high ones
            row.insert(row.end(), {r, static_cast<png_byte>(~r), g, 0x11, b, 0xEE});
          else
            row.insert(row.end(), {r, g, b});
      }
    }
  }
  // Taken only once the rows are complete, since a growing vector may move its data.
  std::vector<png_bytep> row_pointers;
  for (auto& row : rows) row_pointers.push_back(row.data());
  const PngImage image{w,
                       h,
                       depth,
                       type,
                       save == Save::png_interlaced,
                       colours.empty() ? nullptr : colours.data(),
                       static_cast<int>(colours.size()),
                       row_pointers.data()};
  std::string out;
  if (!write_png(image, out)) return {};
  return out;
}
#endif

}  // namespace

const std::vector<SaveKind>& saves() {
  // Built on the first call; later calls return the same list.
  static const std::vector<SaveKind> kinds = [] {
    std::vector<SaveKind> all = {
        {Save::bmp24, "24-bit BMP", false},
        {Save::bmp24_top_down, "24-bit BMP, top-down", false},
        {Save::bmp24_v5, "24-bit BMP, 124-byte header", false},
        {Save::bmp32, "32-bit BMP", false},
        {Save::bmp32_bit_fields, "32-bit BMP, bit fields", false},
        {Save::bmp8, "8-bit BMP with a palette", false},
        {Save::bmp8_top_down, "8-bit BMP with a palette, top-down", false},
        {Save::bmp4, "4-bit BMP with a palette", false},
        {Save::bmp1, "1-bit BMP with a palette", false},
        {Save::png_rgb, "PNG RGB", true},
        {Save::png_rgba, "PNG RGBA", true},
        {Save::png_palette, "PNG palette", true},
        {Save::png_grey, "PNG grey", true},
        {Save::png_grey_alpha, "PNG grey with alpha", true},
        {Save::png_rgb16, "PNG RGB, 16 bits a channel", true},
        {Save::png_interlaced, "PNG RGB, interlaced", true},
    };
#if !TERRAVEL_TEST_PNG
    std::erase_if(all, [](const SaveKind& k) { return k.png; });
#endif
    return all;
  }();
  return kinds;
}

std::string encode(const Pixels& p, Save save) {
  switch (save) {
    case Save::bmp24:
      return bmp(p, 24, 40, false, false);
    case Save::bmp24_top_down:
      return bmp(p, 24, 40, true, false);
    case Save::bmp24_v5:
      return bmp(p, 24, 124, false, false);
    case Save::bmp32:
      return bmp(p, 32, 40, false, false);
    case Save::bmp32_bit_fields:
      return bmp(p, 32, 108, false, true);
    case Save::bmp8:
      return bmp(p, 8, 40, false, false);
    case Save::bmp8_top_down:
      return bmp(p, 8, 40, true, false);
    case Save::bmp4:
      return bmp(p, 4, 40, false, false);
    case Save::bmp1:
      return bmp(p, 1, 40, false, false);
    // The remaining saves are all PNG; without libpng they give the same empty string as a picture
    // that does not fit.
    default:
#if TERRAVEL_TEST_PNG
      return png(p, save);
#else
      return {};
#endif
  }
}

}  // namespace picture_saves
