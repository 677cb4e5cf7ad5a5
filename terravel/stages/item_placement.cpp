#include "stages/item_placement.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/parallel.h"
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
  if (!Grid<std::int32_t>::inside(a, b) || a + 1 >= grid_width() || b + 1 >= grid_height())
    return false;
  // Summed exactly, so that four huge altitudes do not wrap before the division.
  const std::int64_t sum =
      std::int64_t{z.at(a, b)} + z.at(a + 1, b) + z.at(a, b + 1) + z.at(a + 1, b + 1);
  height = static_cast<std::int32_t>(sum / 4);
  return true;
}

// Placements kept in the order they were made, to be appended to the statics
// later: the columns right of a split record here while those left of it append
// to the store, so that every cell's list gets its items in column order.
class PlacementLog {
 public:
  void append(int x, int y, const StaticItem& item) {
    placed_.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), item});
  }
  void replay(StaticStore& statics) const {
    for (const Placed& p : placed_) statics.append(p.x, p.y, p.item);
  }

 private:
  struct Placed {
    std::int16_t x, y;  // inside the grid, which is narrower than 32768 cells
    StaticItem item;
  };
  std::vector<Placed> placed_;
};

// Puts the tiles of one item onto the statics grid (`out`: the store, or a
// log of it), all on the ground height of the first tile's cell. A tile whose
// cell, or the ground under the first tile, lies outside the grid is left out.
// A trace that wants a tile's cell gets `why` (null for NoTrace) with the
// tile's words added.
template <typename Out, typename Trace>
void place_choice(const World& world, Out& out, const ItemChoice& choice, int x, int y,
                  Trace& trace, const TraceEvent* why) {
  if (choice.parts.empty()) return;
  const ItemPart& first = choice.parts.front();
  const int ax = static_cast<int>(wrap_add(x, first.dx));
  const int ay = static_cast<int>(wrap_add(y, first.dy));
  std::int32_t ground = 0;
  if (!ground_height(world.z, ax, ay, ground)) return;
  const std::int32_t base = wrap_add(ground, first.z_offset);
  out.append(ax, ay, StaticItem{first.tile, base, first.hue});
  const auto traced = [&](int tx, int ty, const ItemPart& part, std::int32_t z) {
    if constexpr (Trace::kOn) {
      if (!why || !trace.wants(tx, ty)) return;
      TraceEvent e = *why;
      e.x = tx;
      e.y = ty;
      e.what += "item " + trace_tile(part.tile) + " hue " + std::to_string(part.hue) +
                " at altitude " + std::to_string(z) + " (the ground " + std::to_string(ground) +
                " under (" + std::to_string(ax) + ", " + std::to_string(ay) + ")" +
                (&part == &first ? "" : " + " + std::to_string(first.z_offset)) + " + " +
                std::to_string(part.z_offset) + ")";
      trace.add(std::move(e));
    } else {
      (void)tx, (void)ty, (void)part, (void)z, (void)trace, (void)why;
    }
  };
  traced(ax, ay, first, base);
  for (std::size_t i = 1; i < choice.parts.size(); ++i) {
    const ItemPart& part = choice.parts[i];
    const int tx = static_cast<int>(wrap_add(x, part.dx));
    const int ty = static_cast<int>(wrap_add(y, part.dy));
    if (!Grid<std::int32_t>::inside(tx, ty)) continue;
    out.append(tx, ty, StaticItem{part.tile, wrap_add(base, part.z_offset), part.hue});
    traced(tx, ty, part, wrap_add(base, part.z_offset));
  }
}

// Places the items of columns x0 .. x1 - 1 into `out`, drawing from `rng`.
// Placing reads the colours, marks and altitudes, which no placement changes,
// and only appends to the statics: columns may be worked on anywhere, as long
// as each cell's appends reach the store in column order.
template <typename Out, typename Trace>
void place_columns(const World& world, Out& out, const ItemTable& table, BlocksByColour blocks,
                   std::int32_t item_factor, int x0, int x1, Random& rng, Trace& trace,
                   ProgressCount* progress) {
  const Rect& r = world.rect;
  for (int x = x0; x < x1; ++x) {
    if (progress) progress->step();
    const std::int32_t* karte = world.karte.column(x);
    for (int y = r.min_y; y < r.max_y; ++y) {
      if (world.mark.at(x, y)) continue;
      const auto [first, last] = blocks.find(karte[y]);
      if (first != last) random_at(rng, DrawStage::items, x, y);
      for (std::size_t e = first; e < last; ++e) {
        const ItemBlock& block = table[blocks.block(e)];
        std::int32_t c = random_between(rng, 0, item_factor);
        [[maybe_unused]] const std::int32_t drawn = c;
        [[maybe_unused]] bool placed = false;
        for (std::size_t k = 0; k < block.choices.size(); ++k) {
          const ItemChoice& choice = block.choices[k];
          c = wrap_add(c,
                       static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(choice.weight)));
          if (c <= 0) {
            if constexpr (Trace::kOn) {
              bool wanted = false;
              for (const ItemPart& part : choice.parts)
                wanted = wanted || trace.wants(static_cast<int>(wrap_add(x, part.dx)),
                                               static_cast<int>(wrap_add(y, part.dy)));
              placed = true;
              if (!wanted) {
                place_choice(world, out, choice, x, y, trace, nullptr);
                break;
              }
              const TraceEvent why{
                  TraceStage::items,
                  x,
                  y,
                  TraceSource::of(Table::items, std::size_t{blocks.block(e)}),
                  {},
                  "colour " + trace_colour(block.colour) + " at (" + std::to_string(x) + ", " +
                      std::to_string(y) + "), " + trace_drawn(drawn, 0, item_factor) + ": choice " +
                      std::to_string(k + 1) + " (weight " + std::to_string(choice.weight) + "), "};
              place_choice(world, out, choice, x, y, trace, &why);
            } else {
              place_choice(world, out, choice, x, y, trace, nullptr);
            }
            break;
          }
        }
        if constexpr (Trace::kOn)
          if (!placed && trace.wants(x, y))
            trace.add({TraceStage::items,
                       x,
                       y,
                       TraceSource::of(Table::items, std::size_t{blocks.block(e)}),
                       {},
                       "colour " + trace_colour(block.colour) + ", " +
                           trace_drawn(drawn, 0, item_factor) + ": past every choice, no item"});
      }
    }
  }
}

template <typename Trace>
void place_items_traced(World& world, const ItemTable& table, std::int32_t item_factor,
                        Trace& trace) {
  const BlocksByColour blocks(table);
  const Rect& r = world.rect;
  constexpr int kSplitFrom = 64;  // columns a side; fewer are not worth a thread
  const int m = r.min_x + (r.max_x - r.min_x) / 2;
  // Local draws split the columns in two: the left half appends to the store
  // while the right half logs its placements beside it, and the log is then
  // appended after the left half's items, as the columns in order would have
  // appended them. A trace takes the columns in order, on one thread.
  if (Trace::kOn || world.rng.mode != DrawMode::local || !second_thread_allowed() ||
      m - r.min_x < kSplitFrom) {
    ProgressCount progress("items", r.max_x - r.min_x);
    place_columns(world, world.statics, table, blocks, item_factor, r.min_x, r.max_x, world.rng,
                  trace, &progress);
    return;
  }
  Random right = world.rng;
  const std::uint64_t before = world.rng.draws;
  PlacementLog log;
  {
    ProgressCount progress("items", m - r.min_x);
    run_beside(
        [&] {
          place_columns(world, world.statics, table, blocks, item_factor, r.min_x, m, world.rng,
                        trace, &progress);
        },
        [&] {
          NoTrace none;
          place_columns(world, log, table, blocks, item_factor, m, r.max_x, right, none, nullptr);
        });
  }
  log.replay(world.statics);
  // The generator ends where the right half's last draw left it, as in order.
  const std::uint64_t draws = world.rng.draws + (right.draws - before);
  if (right.draws != before) world.rng = right;
  world.rng.draws = draws;
}

}  // namespace

void place_items(World& world, const ItemTable& table, std::int32_t item_factor) {
  NoTrace none;
  place_items_traced(world, table, item_factor, none);
}

void place_items(World& world, const ItemTable& table, std::int32_t item_factor, CellTrace& trace) {
  place_items_traced(world, table, item_factor, trace);
}

namespace {

// What the blocks of one colour put down at most on one cell: all of them,
// and those read in step.
struct ColourStack {
  std::int32_t colour = 0;
  std::uint64_t tiles = 0;  // each block's largest choice
  std::uint64_t in_step_tiles = 0;
  std::size_t blocks = 0;
};

// The stacks per colour, and in `deepest` the deepest stack the records read
// in step put on one cell: what the table allows. A well-formed table never
// places more than the map's cells times that; records read out of step can.
std::vector<ColourStack> colour_stacks(const ItemTable& table, std::uint64_t& deepest) {
  std::vector<ColourStack> stacks;
  for (const ItemBlock& block : table) {
    std::uint64_t largest = 0;
    for (const ItemChoice& choice : block.choices)
      largest = std::max<std::uint64_t>(largest, choice.parts.size());
    stacks.push_back({block.colour, largest, block.out_of_step ? 0 : largest, 1});
  }
  std::sort(stacks.begin(), stacks.end(),
            [](const ColourStack& a, const ColourStack& b) { return a.colour < b.colour; });
  std::vector<ColourStack> merged;
  for (const ColourStack& s : stacks) {
    if (!merged.empty() && merged.back().colour == s.colour) {
      merged.back().tiles += s.tiles;
      merged.back().in_step_tiles += s.in_step_tiles;
      merged.back().blocks += s.blocks;
    } else {
      merged.push_back(s);
    }
  }
  for (const ColourStack& s : merged) deepest = std::max(deepest, s.in_step_tiles);
  return merged;
}

}  // namespace

ItemLoad item_load(const World& world, const ItemTable& table) {
  ItemLoad load;
  std::uint64_t deepest = 0;
  const std::vector<ColourStack> stacks = colour_stacks(table, deepest);
  load.allowed = static_cast<std::uint64_t>(map_width()) * static_cast<std::size_t>(map_height()) *
                 std::max<std::uint64_t>(deepest, 1);
  std::vector<std::uint64_t> cells(stacks.size(), 0);
  const Rect& r = world.rect;
  std::int32_t last_colour = 0;
  std::ptrdiff_t last = -1;
  bool have_last = false;
  for (int x = r.min_x; x < r.max_x; ++x) {
    const std::int32_t* karte = world.karte.column(x);
    for (int y = r.min_y; y < r.max_y; ++y) {
      if (!have_last || karte[y] != last_colour) {
        last_colour = karte[y];
        have_last = true;
        const auto at =
            std::lower_bound(stacks.begin(), stacks.end(), last_colour,
                             [](const ColourStack& s, std::int32_t c) { return s.colour < c; });
        last = at != stacks.end() && at->colour == last_colour ? at - stacks.begin() : -1;
      }
      if (last >= 0 && !world.mark.at(x, y)) ++cells[static_cast<std::size_t>(last)];
    }
  }
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    const std::uint64_t most = cells[i] * stacks[i].tiles;
    load.most += most;
    if (most > load.colour_most) {
      load.colour_most = most;
      load.colour = stacks[i].colour;
      load.colour_blocks = stacks[i].blocks;
    }
  }
  return load;
}

void check_item_load(const World& world, const ItemTable& table, std::string_view table_file) {
  const ItemLoad load = item_load(world, table);
  if (load.most <= load.allowed) return;
  char colour[16];
  std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(load.colour));
  report_error(table_file, 0,
               "would place up to " + std::to_string(load.most) + " items, more than the map's " +
                   std::to_string(static_cast<std::uint64_t>(map_width()) *
                                  static_cast<std::size_t>(map_height())) +
                   " cells times the deepest stack its records read in step allow (" +
                   std::to_string(load.allowed / (static_cast<std::uint64_t>(map_width()) *
                                                  static_cast<std::size_t>(map_height()))) +
                   "): colour " + colour + " alone, with " + std::to_string(load.colour_blocks) +
                   " blocks, could take " + std::to_string(load.colour_most) +
                   " (records read out of step, most likely); the compile stops here");
  const std::string name(table_file);
  throw FatalError("\nError: " + name + " would place more items than the map can hold.", name);
}

}  // namespace terravel
