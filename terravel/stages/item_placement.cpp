#include "stages/item_placement.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/progress.h"

namespace terravel {

namespace {

std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The item blocks of each colour, in file order, found by one lookup per cell.
class BlocksByColour {
 public:
  explicit BlocksByColour(const ItemTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
      entries_.push_back({table[i].colour, static_cast<std::uint32_t>(i)});
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
  }

  // The range [first, last) of entries whose colour is `colour`.
  std::pair<std::size_t, std::size_t> find(std::int32_t colour) {
    if (colour == last_colour_ && have_last_) return last_range_;
    const auto lo = std::lower_bound(entries_.begin(), entries_.end(), colour,
                                     [](const Entry& e, std::int32_t c) { return e.colour < c; });
    auto hi = lo;
    while (hi != entries_.end() && hi->colour == colour) ++hi;
    last_colour_ = colour;
    have_last_ = true;
    last_range_ = {static_cast<std::size_t>(lo - entries_.begin()),
                   static_cast<std::size_t>(hi - entries_.begin())};
    return last_range_;
  }

  std::uint32_t block(std::size_t entry) const { return entries_[entry].block; }

 private:
  struct Entry {
    std::int32_t colour;
    std::uint32_t block;
  };
  std::vector<Entry> entries_;
  std::int32_t last_colour_ = 0;
  bool have_last_ = false;
  std::pair<std::size_t, std::size_t> last_range_{0, 0};
};

// The ground height of cell (a, b): the mean altitude of the cell and its three
// neighbours toward +x and +y, truncated toward zero. False when one of the four
// cells lies outside the grid.
bool ground_height(const AltitudeGrid& z, int a, int b, std::int32_t& height) {
  if (!Grid<std::int32_t>::inside(a, b) || a + 1 >= kGridWidth || b + 1 >= kGridHeight)
    return false;
  // Summed exactly, so that four huge altitudes do not wrap before the division.
  const std::int64_t sum =
      std::int64_t{z.at(a, b)} + z.at(a + 1, b) + z.at(a, b + 1) + z.at(a + 1, b + 1);
  height = static_cast<std::int32_t>(sum / 4);
  return true;
}

// Puts the tiles of one item onto the statics grid, all on the ground height of
// the first tile's cell. A tile whose cell, or the ground under the first tile,
// lies outside the grid is left out.
void place_choice(World& world, const ItemChoice& choice, int x, int y) {
  if (choice.parts.empty()) return;
  const ItemPart& first = choice.parts.front();
  const int ax = static_cast<int>(wrap_add(x, first.dx));
  const int ay = static_cast<int>(wrap_add(y, first.dy));
  std::int32_t ground = 0;
  if (!ground_height(world.z, ax, ay, ground)) return;
  const std::int32_t base = wrap_add(ground, first.z_offset);
  world.statics.append(ax, ay, StaticItem{first.tile, base, first.hue});
  for (std::size_t i = 1; i < choice.parts.size(); ++i) {
    const ItemPart& part = choice.parts[i];
    const int tx = static_cast<int>(wrap_add(x, part.dx));
    const int ty = static_cast<int>(wrap_add(y, part.dy));
    if (!Grid<std::int32_t>::inside(tx, ty)) continue;
    world.statics.append(tx, ty, StaticItem{part.tile, wrap_add(base, part.z_offset), part.hue});
  }
}

}  // namespace

void place_items(World& world, const ItemTable& table, std::int32_t item_factor) {
  BlocksByColour blocks(table);
  const Rect& r = world.rect;
  ProgressCount progress("items", r.max_x - r.min_x);
  for (int x = r.min_x; x < r.max_x; ++x, progress.step()) {
    const std::int32_t* karte = world.karte.column(x);
    for (int y = r.min_y; y < r.max_y; ++y) {
      if (world.mark.at(x, y)) continue;
      const auto [first, last] = blocks.find(karte[y]);
      if (first != last) random_at(world.rng, DrawStage::items, x, y);
      for (std::size_t e = first; e < last; ++e) {
        const ItemBlock& block = table[blocks.block(e)];
        std::int32_t c = random_between(world.rng, 0, item_factor);
        for (const ItemChoice& choice : block.choices) {
          c = wrap_add(c,
                       static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(choice.weight)));
          if (c <= 0) {
            place_choice(world, choice, x, y);
            break;
          }
        }
      }
    }
  }
}

}  // namespace terravel
