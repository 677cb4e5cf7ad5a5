#pragma once

// The pictures bmp2png draws itself, beside the bitmaps it converts: an RGB
// image, a tiny font to write into it, and the two drawn pictures of the docs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bmp2png {

using Rgb = std::array<std::uint8_t, 3>;

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;  // top row first
  Image() = default;
  Image(int width, int height, Rgb fill)
      : w(width), h(height), px(static_cast<std::size_t>(width * height), fill) {}
  Rgb& at(int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; }
  // Fills the rectangle, cut to the image.
  void fill(int x0, int y0, int width, int height, Rgb colour);
};

// The font's cell: 5 x 7 pixels of glyph, one pixel of gap after each glyph and
// two below each line.
inline constexpr int kGlyphW = 5, kGlyphH = 7, kAdvance = 6, kLineHeight = 9;

// Draws UTF-8 text from (x, y), the top left corner of its first glyph; a
// character the font lacks is drawn as a box.
void draw_text(Image& img, int x, int y, std::string_view utf8, Rgb colour);

// Console output as a terminal shows it: control sequences (clear screen,
// window title) left out, tabs expanded to 8 columns, light text on a dark
// background. Blank lines at the start and the end are dropped.
Image text_picture(std::string_view console_text);

// One sheet of the twelve transition slots, for the smoothing tests and the
// coast tests: which neighbours each slot's test looks at, taken from the
// rows the compile runs.
Image slot_sheet();

}  // namespace bmp2png
