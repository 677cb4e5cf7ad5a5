#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "common/platform.h"
#include "core/progress.h"
#include "core/world.h"

namespace terravel {

class OutputFile;

// Writes the statics index and data files named by config.dat, consuming the
// item lists of the working rectangle, and prints the item count. The two
// files are replaced together or not at all.
void write_statics_files(World& world);

// The same into two files opened by the caller (usually two files of one
// OutputSet, which the caller commits).
void write_statics_files(World& world, OutputFile& index, OutputFile& data);

// Existing statics files in memory, whose shape has been checked: one 12-byte
// entry per block, every entry's records inside the data, every record on a
// cell of its block (check_statics_files).
struct ExistingStatics {
  std::span<const std::uint8_t> index, data;
  // The data file the bytes were read from, when it is still open: runs of
  // records kept as they lie are copied from it by the system.
  const common::File* data_file = nullptr;
};

// The same over the whole map, keeping existing items: the cells of the working
// rectangle get the items of their lists (consumed), every other cell the
// records `keep` holds for it, in their block and their order. Blocks that the
// rectangle cuts are merged cell by cell.
void write_statics_files(World& world, OutputFile& index, OutputFile& data,
                         const ExistingStatics& keep);

// The statics data would grow past what the 32-bit offsets and lengths of the
// index can address. Thrown before the record that would not fit is written.
class StaticsTooLarge : public std::runtime_error {
 public:
  explicit StaticsTooLarge(const std::string& what) : std::runtime_error(what) {}
};

// The same without a word on the console: returns the number of items written,
// for say_item_count(). Throws StaticsTooLarge rather than wrap an offset.
std::int64_t write_statics_records(World& world, OutputFile& index, OutputFile& data,
                                   const ExistingStatics& keep);

// "Static Items: N" and the separator line, as every statics writer ends.
void say_item_count(std::int64_t items);

// The walk both statics writers share. Visits the blocks of the map (bx outer,
// by inner), the cells of each block inside the working rectangle (y outer, x
// inner) and every item of a cell in list order, taking each item off its list
// as it goes: on_item(x, y, item) for each item, then on_block_end() once per
// block, empty or not. Lists of cells outside the rectangle stay as they are.
template <typename OnItem, typename OnBlockEnd>
void take_items_in_block_order(World& world, OnItem&& on_item, OnBlockEnd&& on_block_end) {
  StaticStore& statics = world.statics;
  const Rect& r = world.rect;
  ProgressCount progress("writing statics", blocks_x());
  for (int bx = 0; bx < blocks_x(); ++bx, progress.step()) {
    const int x0 = std::max(8 * bx, r.min_x);
    const int x1 = std::min(8 * bx + 8, r.max_x);
    for (int by = 0; by < blocks_y(); ++by) {
      const int y0 = std::max(8 * by, r.min_y);
      const int y1 = std::min(8 * by + 8, r.max_y);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          std::uint32_t node = statics.head(x, y);
          if (node == 0) continue;
          for (std::uint32_t next; (next = statics.next(node)) != 0; node = next)
            on_item(x, y, statics.item(node));
          statics.set_head(x, y, node);
        }
      }
      on_block_end();
    }
  }
}

}  // namespace terravel
