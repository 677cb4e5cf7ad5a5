// bmp2png: makes the small PNG pictures of the docs from bitmaps that terravel,
// worldgen and tupfex wrote.
//
//   bmp2png OUT.png [--shrink N] [--zoom N] [--stretch] PIECE...
//
// A piece is a bitmap, BMP[@X,Y,W,H] (24-bit, uncompressed, cut to the
// rectangle when one is given), or a picture bmp2png draws itself: --slots, the
// sheet of transition slots, or --text FILE, console text as a terminal shows
// it (FILE - reads standard input). Each piece is shrunk by N (the mean of each
// N x N block) or zoomed by N (each pixel an N x N square); --stretch spreads
// the grey values of the pieces over the full range (for altitude bitmaps). The
// pieces are set side by side with a white gap.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bmp.h"
#include "picture.h"

namespace {

using bmp2png::Image;

// The bytes go on unchanged; text_picture deals with control characters and encoding.
std::string read_text(const std::string& path) {
  if (path == "-") return {std::istreambuf_iterator<char>(std::cin), {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  return {std::istreambuf_iterator<char>(in), {}};
}

Image read_bmp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The file is read whole because the row offsets of the layout index into these bytes.
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  common::BmpLayout layout;
  if (common::read_bmp_layout(b, layout) != common::BmpFault::none)
    throw std::runtime_error(path + ": not a BMP file this tool can read");
  // The copy below steps three bytes per pixel, which fits no other depth.
  if (layout.bits != 24) throw std::runtime_error(path + ": not a 24-bit BMP file");
  Image img;
  img.w = layout.width;
  img.h = layout.height;
  img.px.resize(static_cast<std::size_t>(img.w) * static_cast<std::size_t>(img.h));
  for (int y = 0; y < img.h; ++y) {
    const std::uint8_t* row = b.data() + layout.row_offset(y);
    // BMP stores blue, green, red; Rgb holds red first.
    for (int x = 0; x < img.w; ++x, row += 3) img.at(x, y) = {row[2], row[1], row[0]};
  }
  return img;
}

// The corner (x0, y0) must lie inside the image, or the upper bounds given to clamp fall below 1;
// main sees to that. The size is cut at the right and bottom edges: from x0 = 90 in a 100 pixel
// wide image, w = 30 becomes 10. A width or height of zero or less becomes 1.
Image cut(Image& img, int x0, int y0, int w, int h) {
  Image out;
  out.w = std::clamp(w, 1, img.w - x0);
  out.h = std::clamp(h, 1, img.h - y0);
  out.px.resize(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.at(x, y) = img.at(x0 + x, y0 + y);
  return out;
}

// Both factors must be at least 1, as main ensures. Shrinking comes first and drops the columns
// and rows that fill no whole block: width 10 with shrink 4 and zoom 3 gives 2 * 3 = 6. A side
// shorter than one block still yields one.
Image resize(Image& img, int shrink, int zoom) {
  Image out;
  out.w = std::max(1, img.w / shrink) * zoom;
  out.h = std::max(1, img.h / shrink) * zoom;
  out.px.resize(static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      std::array<unsigned, 3> sum{};
      // The source block of this output pixel: with zoom 3 and shrink 4, x = 5 falls in block 1,
      // which starts at column 4.
      const int sx = x / zoom * shrink, sy = y / zoom * shrink;
      // The cut to the last column and row only matters for an image smaller than a block. Its
      // edge pixels are then counted repeatedly, so dividing by shrink * shrink stays right.
      for (int j = 0; j < shrink; ++j)
        for (int i = 0; i < shrink; ++i)
          for (std::size_t c = 0; c < 3; ++c)
            sum[c] += img.at(std::min(sx + i, img.w - 1), std::min(sy + j, img.h - 1))[c];
      for (std::size_t c = 0; c < 3; ++c)
        out.at(x, y)[c] =
            static_cast<std::uint8_t>(sum[c] / static_cast<unsigned>(shrink * shrink));
    }
  return out;
}

// One range for all the pieces keeps equal heights equally grey across them. Only the first
// channel is read and then written to all three, so a coloured piece turns grey by its red values.
void stretch(std::vector<Image>& pieces) {
  int lo = 255, hi = 0;
  for (const Image& p : pieces)
    for (const auto& c : p.px) lo = std::min<int>(lo, c[0]), hi = std::max<int>(hi, c[0]);
  // With a single grey value, or no pixels at all, there is nothing to spread and the division
  // below would be by zero.
  if (hi <= lo) return;
  // With lo = 50 and hi = 150, a grey of 100 becomes 50 * 255 / 100 = 127.
  for (Image& p : pieces)
    for (auto& c : p.px)
      c[0] = c[1] = c[2] = static_cast<std::uint8_t>((c[0] - lo) * 255 / (hi - lo));
}

// PNG numbers have the high byte first: 258 is written as 00 00 01 02.
void put_u32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

// Length, type, data and checksum, in the order PNG asks for. The length counts the data alone,
// while the checksum covers type and data, so it starts after the four length bytes.
void chunk(std::ofstream& out, const char* type, const std::string& data) {
  std::string c;
  put_u32(c, static_cast<std::uint32_t>(data.size()));
  c += std::string(type, 4) + data;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), static_cast<uInt>(c.size() - 4));
  put_u32(c, static_cast<std::uint32_t>(crc));
  out.write(c.data(), static_cast<std::streamsize>(c.size()));
}

void write_png(const std::string& path, Image& img) {
  std::string raw;
  for (int y = 0; y < img.h; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < img.w; ++x)
      raw.append(reinterpret_cast<const char*>(img.at(x, y).data()), 3);
  }
  // compressBound gives the largest size the result can have; compress2 then puts the real one in
  // size, and the buffer is cut to it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK)
    throw std::runtime_error("zlib failed");
  packed.resize(size);
  std::ofstream out(path, std::ios::binary);
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(img.w));
  put_u32(header, static_cast<std::uint32_t>(img.h));
  // The explicit length is needed because the literal holds zero bytes, at which a plain
  // conversion would stop.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  // Also catches a file that could not be opened, as the stream stays failed through all the
  // writes.
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

Image side_by_side(std::vector<Image>& pieces) {
  constexpr int kGap = 6;
  int w = 0, h = 0;
  // The gap is added before every piece but the first: widths 10 and 20 give 36, with the second
  // piece at x = 16. Shorter pieces sit at the top with white below them.
  for (const Image& p : pieces) w += p.w + (w ? kGap : 0), h = std::max(h, p.h);
  Image out(w, h, {255, 255, 255});
  int x0 = 0;
  for (Image& p : pieces) {
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) out.at(x0 + x, y) = p.at(x, y);
    x0 += p.w + kGap;
  }
  return out;
}

}  // namespace

// Arguments are handled in order, so --shrink and --zoom affect only the pieces named after them,
// while --stretch works on all pieces wherever it stands. Returns 2 for too few arguments and 1
// for a failure.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(
        "usage: bmp2png OUT.png [--shrink N] [--zoom N] [--stretch] "
        "{BMP[@X,Y,W,H] | --slots | --text FILE}...\n",
        stderr);
    return 2;
  }
  try {
    int shrink = 1, zoom = 1;
    bool grey = false;
    std::vector<Image> pieces;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--shrink" && i + 1 < argc)
        shrink = std::max(1, std::stoi(argv[++i]));
      else if (arg == "--zoom" && i + 1 < argc)
        zoom = std::max(1, std::stoi(argv[++i]));
      else if (arg == "--stretch")
        grey = true;
      else if (arg == "--slots") {
        Image sheet = bmp2png::slot_sheet();
        pieces.push_back(resize(sheet, shrink, zoom));
      } else if (arg == "--text" && i + 1 < argc) {
        Image text = bmp2png::text_picture(read_text(argv[++i]));
        pieces.push_back(resize(text, shrink, zoom));
      } else {
        // The path ends at the first '@'; without one, substr takes the whole argument and the
        // rectangle stays the full image.
        const auto at = arg.find('@');
        Image img = read_bmp(arg.substr(0, at));
        int x = 0, y = 0, w = img.w, h = img.h;
        if (at != std::string::npos &&
            std::sscanf(arg.c_str() + at + 1, "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
          throw std::runtime_error(arg + ": the rectangle is X,Y,W,H");
        // Moves the corner into the image, as cut requires; cut itself limits the size.
        Image part = cut(img, std::clamp(x, 0, img.w - 1), std::clamp(y, 0, img.h - 1), w, h);
        pieces.push_back(resize(part, shrink, zoom));
      }
    }
    // Waits until all pieces are there, because the grey range is taken over all of them.
    if (grey) stretch(pieces);
    Image out = side_by_side(pieces);
    // The output is opened only now, so a piece that cannot be read leaves an existing file
    // untouched.
    write_png(argv[1], out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bmp2png: %s\n", e.what());
    return 1;
  }
  return 0;
}
