/*
 * Compares two worlds and gathers the cells that show differently into rectangles, at most one for
 * each square region of the map. One pass goes down the columns of the grids, a second through the
 * item lists block by block, and both add their cells to the same RegionBoxes, whose filled boxes
 * are the result. A rectangle may therefore cover unchanged cells lying between changed ones.
 */
#include "app/viewer/view_changes.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace terravel::viewer {

namespace {

// Rounded up, so that a partial region at the map's edge has a box too: a width of 100 with
// regions of 64 would give (100 + 63) / 64 = 2.
int regions_x() { return (map_width() + kChangeRegion - 1) / kChangeRegion; }
int regions_y() { return (map_height() + kChangeRegion - 1) / kChangeRegion; }

// The smallest rectangle around the cells added, per region.
class RegionBoxes {
 public:
  RegionBoxes()
      : boxes_(static_cast<std::size_t>(regions_x()) * static_cast<std::size_t>(regions_y()),
               none()) {}
  // The cell must lie on the map, as the index is not checked.
  void add(int x, int y) { boxes_[index(x / kChangeRegion, y / kChangeRegion)].include(x, y); }
  std::vector<Rect> rectangles() const {
    std::vector<Rect> out;
    for (const Rect& r : boxes_)
      if (r.min_x < r.max_x) out.push_back(r);
    return out;
  }

 private:
  // An inside-out box: the first cell added sets all its bounds, and one that never gets a cell
  // keeps min_x >= max_x, by which rectangles() leaves it out.
  static Rect none() { return Rect{map_width(), map_height(), 0, 0}; }
  static std::size_t index(int rx, int ry) {
    return static_cast<std::size_t>(rx) * static_cast<std::size_t>(regions_y()) +
           static_cast<std::size_t>(ry);
  }
  std::vector<Rect> boxes_;
};

// Per cell, x * map_height() + y, as the item counts and the diff flags keep them.
template <typename T>
const T* cell_column(const std::vector<T>& cells, int x) {
  return cells.empty()
             ? nullptr
             : cells.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height());
}

// Only place, tile, height and hue count.
bool same_item(const PlacedItem& a, const PlacedItem& b) {
  return a.x == b.x && a.y == b.y && a.item.tile == b.item.tile && a.item.z == b.item.z &&
         a.item.hue == b.item.hue;
}

// The cells of blocks whose lists of items differ, cell by cell: a cell
// differs when its own items (in the block's order) do.
void compare_items(const WorldItems& before, const WorldItems& after, RegionBoxes& boxes) {
  const std::size_t blocks =
      static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y());
  auto block = [&](const WorldItems& w, std::size_t b) {
    // A world whose index of blocks is not filled has no items in any block, so every item of the
    // other world counts as a change.
    return w.block_first.size() == blocks + 1 ? w.block(b) : std::span<const PlacedItem>{};
  };
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::span<const PlacedItem> old_items = block(before, b), new_items = block(after, b);
    // Equal lists, lengths included, spare the block the search by cell.
    if (std::equal(old_items.begin(), old_items.end(), new_items.begin(), new_items.end(),
                   same_item))
      continue;
    // Blocks are numbered down the columns: with 512 blocks to a column, b = 1030 is bx 2, by 6,
    // the cells from x 16 and y 48.
    const int bx = static_cast<int>(b / static_cast<std::size_t>(blocks_y())),
              by = static_cast<int>(b % static_cast<std::size_t>(blocks_y()));
    for (int x = bx * 8; x < bx * 8 + 8; ++x)
      for (int y = by * 8; y < by * 8 + 8; ++y) {
        auto here = [x, y](const PlacedItem& p) { return p.x == x && p.y == y; };
        auto a = old_items.begin(), b2 = new_items.begin();
        bool differ = false;
        // Pairs the cell's items in order: A, B against B, A differs at the first pair, A against
        // A, B when one list runs out first. Items of other cells are passed over.
        for (;;) {
          a = std::find_if(a, old_items.end(), here);
          b2 = std::find_if(b2, new_items.end(), here);
          if (a == old_items.end() || b2 == new_items.end()) {
            differ = (a == old_items.end()) != (b2 == new_items.end());
            break;
          }
          if (!same_item(*a++, *b2++)) {
            differ = true;
            break;
          }
        }
        if (differ) boxes.add(x, y);
      }
  }
}

}  // namespace

std::vector<Rect> changed_cells(const ViewWorld& before, const ViewWorld& after) {
  // Layers that came or went are answered without comparing cells. Past this check both worlds
  // have a painted grid or neither has, so testing `before` is enough below.
  if (before.has_painted != after.has_painted || before.has_items != after.has_items ||
      before.has_diff != after.has_diff || !before.painted != !after.painted ||
      before.diff.has_value() != after.diff.has_value())
    return {Rect{}};
  RegionBoxes boxes;
  const bool painted = before.painted != nullptr;
  for (int x = 0; x < map_width(); ++x) {
    const std::uint16_t* old_tile = before.compiled->tile.column(x);
    const std::uint16_t* new_tile = after.compiled->tile.column(x);
    const std::int32_t* old_colour = before.compiled->karte.column(x);
    const std::int32_t* new_colour = after.compiled->karte.column(x);
    const std::int32_t* old_painted = painted ? before.painted->karte.column(x) : nullptr;
    const std::int32_t* new_painted = painted ? after.painted->karte.column(x) : nullptr;
    const std::uint8_t* old_count = cell_column(before.item_counts, x);
    const std::uint8_t* new_count = cell_column(after.item_counts, x);
    const std::uint8_t* old_flags = before.diff ? cell_column(before.diff->cell_flags, x) : nullptr;
    const std::uint8_t* new_flags = after.diff ? cell_column(after.diff->cell_flags, x) : nullptr;
    for (int y = 0; y < map_height(); ++y) {
      // The colours as the views read them: the grids' top byte is not shown.
      const bool differ = old_tile[y] != new_tile[y] ||
                          before.altitude(x, y) != after.altitude(x, y) ||
                          ((old_colour[y] ^ new_colour[y]) & 0xFFFFFF) != 0 ||
                          (painted && ((old_painted[y] ^ new_painted[y]) & 0xFFFFFF) != 0) ||
                          (old_count && new_count && old_count[y] != new_count[y]) ||
                          (old_flags && new_flags && old_flags[y] != new_flags[y]);
      if (differ) boxes.add(x, y);
    }
  }
  // Finds what equal counts hide, such as an item that only changed its hue.
  compare_items(before.items, after.items, boxes);
  return boxes.rectangles();
}

}  // namespace terravel::viewer
