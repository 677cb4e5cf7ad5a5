// The sheet of transition slots: for each slot of the smoothing tests and the
// coast tests, the 3 x 3 cells around a cell with the neighbours that the
// slot's test looks at. The patterns are the compile's own rows, so the
// sketches follow any change of them.
#include <array>
#include <span>
#include <string>

#include "picture.h"
#include "stages/neighbour_patterns.h"

namespace bmp2png {

namespace {

enum class Cell { untested, own, other };
using Pattern = std::array<Cell, 9>;  // column dx + 1, row dy + 1; y grows downwards

constexpr Rgb kPaper{255, 255, 255}, kInk{40, 40, 40}, kLine{110, 110, 110};
constexpr Rgb kOwn{76, 146, 112}, kOther{232, 164, 62}, kUntested{226, 226, 226};
constexpr int kMargin = 8, kCell = 9, kSketch = 3 * kCell + 4, kGap = 7, kGroupGap = 8;

Cell& at(Pattern& p, terravel::Offset o) {
  return p[static_cast<std::size_t>((o.dy + 1) * 3 + o.dx + 1)];
}

// The first `count` offsets of a row.
template <std::size_t N>
std::span<const terravel::Offset> first(const std::array<terravel::Offset, N>& cells, int count) {
  return std::span(cells).first(static_cast<std::size_t>(count));
}

std::array<Pattern, 12> border_patterns() {
  std::array<Pattern, 12> out{};
  for (const terravel::BorderRow& row : terravel::kBorderRows) {
    Pattern& p = out[static_cast<std::size_t>(row.slot)];
    for (const terravel::Offset o : first(row.differ, row.count)) at(p, o) = Cell::other;
  }
  return out;
}

std::array<Pattern, 12> coast_patterns() {
  std::array<Pattern, 12> out{};
  for (const terravel::CoastRow& row : terravel::kCoastRows) {
    Pattern& p = out[static_cast<std::size_t>(row.slot)];
    for (const terravel::Offset o : first(row.other, row.other_count)) at(p, o) = Cell::other;
    for (const terravel::Offset o : first(row.own, row.own_count)) at(p, o) = Cell::own;
  }
  return out;
}

Rgb shade(Cell c) { return c == Cell::other ? kOther : c == Cell::own ? kOwn : kUntested; }

// A cell of the sketch: its colour inside a one-pixel frame; the centre cell,
// always of the own colour, carries a dot.
void draw_cell(Image& img, int x, int y, Rgb colour, bool centre) {
  img.fill(x, y, kCell + 2, kCell + 2, kLine);
  img.fill(x + 1, y + 1, kCell, kCell, colour);
  if (centre) img.fill(x + kCell / 2 - 1 + 1, y + kCell / 2 - 1 + 1, 3, 3, kInk);
}

void draw_sketch(Image& img, int x, int y, Pattern p) {
  p[4] = Cell::own;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      draw_cell(img, x + c * (kCell + 1), y + r * (kCell + 1), shade(at(p, {c - 1, r - 1})),
                r == 1 && c == 1);
}

int sketch_x(int slot) { return kMargin + slot * (kSketch + kGap) + slot / 4 * kGroupGap; }

// A heading, then the twelve sketches in slot order (three groups of four:
// straight borders, diagonal touches, corners), each over its number. Returns
// the y below the block.
int draw_block(Image& img, int y, const char* heading, const std::array<Pattern, 12>& patterns) {
  draw_text(img, kMargin, y, heading, kInk);
  y += kGlyphH + 5;
  for (int slot = 0; slot < 12; ++slot) {
    const int x = sketch_x(slot);
    draw_sketch(img, x, y, patterns[static_cast<std::size_t>(slot)]);
    const std::string label = std::to_string(slot);
    draw_text(img, x + (kSketch - static_cast<int>(label.size()) * kAdvance + 1) / 2,
              y + kSketch + 4, label, kInk);
  }
  return y + kSketch + 4 + kGlyphH + 12;
}

void draw_legend(Image& img, int y) {
  struct Entry {
    Rgb colour;
    bool centre;
    const char* text;
  };
  constexpr Entry kEntries[] = {{kOther, false, "other colour"},
                                {kOwn, false, "own colour"},
                                {kUntested, false, "not tested"},
                                {kOwn, true, "the cell"}};
  int x = kMargin;
  for (const Entry& e : kEntries) {
    draw_cell(img, x, y, e.colour, e.centre);
    draw_text(img, x + kCell + 6, y + (kCell + 2 - kGlyphH) / 2, e.text, kInk);
    x += kCell + 6 + static_cast<int>(std::string(e.text).size()) * kAdvance + 16;
  }
}

}  // namespace

Image slot_sheet() {
  const int width = sketch_x(11) + kSketch + kMargin;
  const int block = kGlyphH + 5 + kSketch + 4 + kGlyphH + 12;
  Image img(width, kMargin + 2 * block + kCell + 2 + kMargin, kPaper);
  int y = kMargin;
  y = draw_block(img, y, "texture_smooth.txt, items_smooth.txt", border_patterns());
  y = draw_block(img, y, "ite_tex_coast.txt", coast_patterns());
  draw_legend(img, y);
  return img;
}

}  // namespace bmp2png
