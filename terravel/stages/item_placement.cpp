#include "stages/item_placement.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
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

// The items placed so far, counted against the limits. Each worker counts in
// its own Tally and adds it here now and then, so the two halves of a split
// run share one count; the totals only grow, so a count past a limit at any
// moment is past it at the end, and the end's count is exact.
class ItemBound {
 public:
  struct Tally {
    std::uint64_t in_map = 0;  // items on map cells: what the statics files hold
    std::uint64_t stored = 0;  // every item the store or a log takes
  };
  static constexpr std::uint64_t kBatch = 4096;

  ItemBound(const ItemLimits& limits, std::uint64_t stored) : limits_(limits), stored_(stored) {}

  // Adds `t` (and clears it); false once a limit is passed, here or by the
  // other worker. The worker whose count passed it first is then asked where
  // it stood: `where()` gives the colour of the cell (x, y) and its count of
  // blocks.
  template <typename Where>
  bool add(Tally& t, Where where) {
    const std::uint64_t in_map = in_map_ += t.in_map;
    const std::uint64_t stored = stored_ += t.stored;
    t = {};
    if (in_map > limits_.in_map || stored > limits_.stored) {
      const std::lock_guard lock(mutex_);
      if (!passed_) {
        passed_ = true;
        const Cell c = where();
        colour_ = c.colour, x_ = c.x, y_ = c.y, blocks_ = c.blocks;
        in_map_reached_ = in_map, stored_reached_ = stored;
      }
      stop_ = true;
    }
    return !stop_;
  }
  struct Cell {
    std::int32_t colour = 0;
    int x = 0, y = 0;
    std::size_t blocks = 0;
  };
  bool stopped() const { return stop_; }

  // After the workers: the error naming the table, the colour and the count.
  [[noreturn]] void fail() const {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(colour_));
    const bool file = in_map_reached_ > limits_.in_map;
    const std::string where = std::string(" at colour ") + colour + " (cell (" +
                              std::to_string(x_) + ", " + std::to_string(y_) + "), " +
                              std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks") + ")";
    const std::string why =
        file ? "the items placed on the map reach " + std::to_string(in_map_reached_) + where +
                   ", more than the " + std::to_string(limits_.in_map) +
                   " records the 32-bit offsets of a statics data file can address"
             : "the static items reach " + std::to_string(stored_reached_) + where +
                   ", more than the memory budget for them holds (" +
                   std::to_string(limits_.stored) + " items of " +
                   std::to_string(kStoredItemBytes) + " bytes)";
    report_error(limits_.table_file, 0, "X000",
                 why + " (records read out of step, most likely); the compile stops here");
    const std::string name(limits_.table_file);
    throw FatalError("\nError: " + name + " places more items than " +
                         (file ? "the statics files can hold." : "fit in memory."),
                     name);
  }

 private:
  ItemLimits limits_;
  std::atomic<std::uint64_t> in_map_{0}, stored_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool passed_ = false;
  std::int32_t colour_ = 0;
  int x_ = 0, y_ = 0;
  std::size_t blocks_ = 0;
  std::uint64_t in_map_reached_ = 0, stored_reached_ = 0;
};

// Placements kept in the order they were made, to be appended to the statics
// later: the columns right of a split record here while those left of it append
// to the store, so that every cell's list gets its items in column order. A
// tile for a column from `direct_from` to `direct_to` - 1, which no item of
// the left columns reaches, goes to the store at once (both threads then hold
// a lane of it).
class PlacementLog {
 public:
  PlacementLog(StaticStore& statics, int direct_from, int direct_to)
      : statics_(statics), direct_from_(direct_from), direct_to_(direct_to) {}

  void append(int x, int y, const StaticItem& item) {
    if (x >= direct_from_ && x < direct_to_) return statics_.append(x, y, item);
    placed_.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), item});
  }
  void replay() const {
    for (const Placed& p : placed_) statics_.append(p.x, p.y, p.item);
  }

 private:
  struct Placed {
    std::int16_t x, y;  // inside the grid, which is narrower than 32768 cells
    StaticItem item;
  };
  StaticStore& statics_;
  int direct_from_, direct_to_;
  std::vector<Placed> placed_;
};

// The first column that no item of a cell left of column m reaches.
int first_column_unreached(const ItemTable& table, int m) {
  std::int64_t reach = 0;
  for (const ItemBlock& block : table)
    for (const ItemChoice& choice : block.choices)
      for (const ItemPart& part : choice.parts) reach = std::max<std::int64_t>(reach, part.dx);
  return static_cast<int>(std::min<std::int64_t>(m + reach, std::int64_t{grid_width()} + 1));
}

// Puts the tiles of one item onto the statics grid (`out`: the store, or a
// log of it), all on the ground height of the first tile's cell. A tile whose
// cell, or the ground under the first tile, lies outside the grid is left out.
// A trace that wants a tile's cell gets `why` (null for NoTrace) with the
// tile's words added. `tally` counts what is put down.
template <typename Out, typename Trace>
void place_choice(const World& world, Out& out, const ItemChoice& choice, int x, int y,
                  Trace& trace, const TraceEvent* why, ItemBound::Tally& tally) {
  if (choice.parts.empty()) return;
  const ItemPart& first = choice.parts.front();
  const int ax = static_cast<int>(wrap_add(x, first.dx));
  const int ay = static_cast<int>(wrap_add(y, first.dy));
  std::int32_t ground = 0;
  if (!ground_height(world.z, ax, ay, ground)) return;
  const std::int32_t base = wrap_add(ground, first.z_offset);
  out.append(ax, ay, StaticItem{first.tile, base, first.hue});
  const auto count = [&](int tx, int ty) {
    ++tally.stored;
    if (tx < map_width() && ty < map_height()) ++tally.in_map;
  };
  count(ax, ay);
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
    count(tx, ty);
    traced(tx, ty, part, wrap_add(base, part.z_offset));
  }
}

// Calls cell(y, first, last) for every cell of column x in the rows of the
// rectangle that blocks act on, in row order, until it returns false (then
// false): the entries [first, last) of the cell's colour, on a cell that is
// not marked. Each block takes one draw, unless the factor's bounds take
// none. Goes by runs of one colour, so that runs of colours without blocks
// are passed by at one comparison a cell.
template <typename Cell>
bool for_each_cell_with_blocks(const World& world, BlocksByColour& blocks, int x, Cell&& cell) {
  const Rect& r = world.rect;
  const std::int32_t* karte = world.karte.column(x);
  for (int y = r.min_y; y < r.max_y;) {
    const std::int32_t colour = karte[y];
    int end = y + 1;
    while (end < r.max_y && karte[end] == colour) ++end;
    const auto [first, last] = blocks.find(colour);
    if (first != last)
      for (; y < end; ++y)
        if (!world.mark.at(x, y) && !cell(y, first, last)) return false;
    y = end;
  }
  return true;
}

// The draws place_columns takes for columns x0 .. x1 - 1.
std::uint64_t count_item_draws(const World& world, BlocksByColour blocks, std::int32_t item_factor,
                               int x0, int x1) {
  const int per_block = random_between_draws(0, item_factor);
  if (per_block == 0) return 0;
  std::uint64_t n = 0;
  for (int x = x0; x < x1; ++x)
    for_each_cell_with_blocks(world, blocks, x, [&](int, std::size_t first, std::size_t last) {
      n += last - first;
      return true;
    });
  return n * static_cast<std::uint64_t>(per_block);
}

// Per block, a draw above which it passes every choice: the sum of its
// weights when none is negative and the sum fits 31 bits (the draw less each
// weight in turn then stays above 0), else the largest draw.
std::vector<std::int32_t> choices_passed_above(const ItemTable& table) {
  std::vector<std::int32_t> above;
  above.reserve(table.size());
  for (const ItemBlock& block : table) {
    std::int64_t sum = 0;
    bool negative = false;
    for (const ItemChoice& choice : block.choices) {
      negative = negative || choice.weight < 0;
      sum += choice.weight;
    }
    above.push_back(!negative && sum < std::numeric_limits<std::int32_t>::max()
                        ? static_cast<std::int32_t>(sum)
                        : std::numeric_limits<std::int32_t>::max());
  }
  return above;
}

// Places choice k of `block` (the table's block number `index`) at (x, y) under a
// trace: told with the draw when the trace wants a cell it covers.
template <typename Out, typename Trace>
void place_traced_choice(const World& world, Out& out, const ItemBlock& block, std::size_t index,
                         std::size_t k, int x, int y, const std::string& drawn, Trace& trace,
                         ItemBound::Tally& tally) {
  const ItemChoice& choice = block.choices[k];
  bool wanted = false;
  for (const ItemPart& part : choice.parts)
    wanted = wanted || trace.wants(static_cast<int>(wrap_add(x, part.dx)),
                                   static_cast<int>(wrap_add(y, part.dy)));
  if (!wanted) {
    place_choice(world, out, choice, x, y, trace, nullptr, tally);
    return;
  }
  const TraceEvent why{TraceStage::items,
                       x,
                       y,
                       TraceSource::of(Table::items, index),
                       {},
                       "colour " + trace_colour(block.colour) + " at (" + std::to_string(x) + ", " +
                           std::to_string(y) + "), " + drawn + ": choice " + std::to_string(k + 1) +
                           " (weight " + std::to_string(choice.weight) + "), "};
  place_choice(world, out, choice, x, y, trace, &why, tally);
}

// The last cell of columns x0 .. x1 - 1 that places items: the one a limit
// passed at the end is told by.
ItemBound::Cell last_cell_with_blocks(const World& world, BlocksByColour& blocks, int x0, int x1) {
  const Rect& r = world.rect;
  for (int x = x1 - 1; x >= x0; --x)
    for (int y = r.max_y - 1; y >= r.min_y; --y) {
      const auto [first, last] = blocks.find(world.karte.at(x, y));
      if (first != last && !world.mark.at(x, y))
        return ItemBound::Cell{world.karte.at(x, y), x, y, last - first};
    }
  return ItemBound::Cell{};
}

// Places the items of columns x0 .. x1 - 1 into `out`, drawing from `rng`.
// Placing reads the colours, marks and altitudes, which no placement changes,
// and only appends to the statics: columns may be worked on anywhere, as long
// as each cell's appends reach the store in column order. Stops early when
// `bound` is passed.
template <typename Out, typename Trace>
void place_columns(const World& world, Out& out, const ItemTable& table, BlocksByColour blocks,
                   std::int32_t item_factor, int x0, int x1, Random& rng, Trace& trace,
                   ProgressCount* progress, ItemBound& bound) {
  ItemBound::Tally tally;
  const std::vector<std::int32_t> passes_above = choices_passed_above(table);
  // Local draws straight from each cell's key, made from its column's part:
  // the values random_at and random_between give.
  const bool local = rng.mode == DrawMode::local;
  const LocalBetween between = local_between(0, item_factor);
  for (int x = x0; x < x1; ++x) {
    if (progress) progress->step();
    const std::int32_t* karte = world.karte.column(x);
    const std::uint64_t column = local_column_part(DrawStage::items, x);
    const bool go_on = for_each_cell_with_blocks(
        world, blocks, x, [&](int y, std::size_t first, std::size_t last) {
          std::uint64_t key = 0, counter = 0;
          if (local) key = local_cell_key(rng.seed_key, column, y);
          for (std::size_t e = first; e < last; ++e) {
            const ItemBlock& block = table[blocks.block(e)];
            std::int32_t c = 0;
            if (local) {
              rng.draws += between.n != 0 ? 1 : 0;
              c = local_between_of(between, key, counter);
            } else {
              c = random_between(rng, 0, item_factor);
            }
            if constexpr (!Trace::kOn)
              if (c > passes_above[blocks.block(e)]) continue;
            [[maybe_unused]] const std::int32_t drawn = c;
            [[maybe_unused]] bool placed = false;
            for (std::size_t k = 0; k < block.choices.size(); ++k) {
              const ItemChoice& choice = block.choices[k];
              c = wrap_add(
                  c, static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(choice.weight)));
              if (c <= 0) {
                if constexpr (Trace::kOn) {
                  placed = true;
                  place_traced_choice(world, out, block, blocks.block(e), k, x, y,
                                      trace_drawn(drawn, 0, item_factor), trace, tally);
                } else {
                  place_choice(world, out, choice, x, y, trace, nullptr, tally);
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
                               trace_drawn(drawn, 0, item_factor) +
                               ": past every choice, no item"});
          }
          // Counted cell by cell: a cell adds at most what its blocks put down.
          return tally.stored < ItemBound::kBatch || bound.add(tally, [&] {
            return ItemBound::Cell{karte[y], x, y, last - first};
          });
        });
    if (!go_on) return;
  }
  // The rest; should it pass a limit, the last cell with blocks placed the last of it.
  bound.add(tally, [&] { return last_cell_with_blocks(world, blocks, x0, x1); });
}

}  // namespace

template <StageTrace Trace>
void place_items(World& world, const ItemTable& table, std::int32_t item_factor, Trace& trace,
                 const ItemLimits& limits) {
  const BlocksByColour blocks(table);
  ItemBound bound(limits, world.statics.node_count());
  const Rect& r = world.rect;
  constexpr int kSplitFrom = 64;  // columns a side; fewer are not worth a thread
  const bool local = world.rng.mode == DrawMode::local;
  // Local draws split the columns in two halves: the left part appends to the
  // store while the right part logs its placements beside it, and the log is
  // then appended after the left part's items, as the columns in order would
  // have appended them. Sequential draws split them too: the right part
  // starts from the generator as the left part leaves it, found by counting
  // the left part's draws first (cheaper than placing, so the left part is
  // the larger). A trace takes the columns in order, on one thread.
  const int m = r.min_x + (r.max_x - r.min_x) * (local ? 1 : 4) / (local ? 2 : 7);
  if (Trace::kOn || !second_thread_allowed() || m - r.min_x < kSplitFrom ||
      r.max_x - m < kSplitFrom) {
    ProgressCount progress(stage_timing(TraceStage::items), r.max_x - r.min_x);
    place_columns(world, world.statics, table, blocks, item_factor, r.min_x, r.max_x, world.rng,
                  trace, &progress, bound);
    if (bound.stopped()) bound.fail();
    return;
  }
  Random right = world.rng, right_start;
  const std::uint64_t before = world.rng.draws;
  const int direct_from = first_column_unreached(table, m);
  // Both threads make lists at once only when the right part appends to the
  // store itself; each then takes its nodes from a lane of its own.
  const bool lanes = direct_from < r.max_x;
  PlacementLog log(world.statics, direct_from, lanes ? r.max_x : direct_from);
  {
    ProgressCount progress(stage_timing(TraceStage::items), m - r.min_x);
    run_beside(
        [&] {
          std::optional<StaticStore::Lane> lane;
          if (lanes) lane.emplace(world.statics);
          place_columns(world, world.statics, table, blocks, item_factor, r.min_x, m, world.rng,
                        trace, &progress, bound);
        },
        [&] {
          if (!local) random_skip(right, count_item_draws(world, blocks, item_factor, r.min_x, m));
          right_start = right;
          std::optional<StaticStore::Lane> lane;
          if (lanes) lane.emplace(world.statics);
          NoTrace none;
          place_columns(world, log, table, blocks, item_factor, m, r.max_x, right, none, nullptr,
                        bound);
        });
  }
  if (bound.stopped()) bound.fail();
  // The count and the placing take their cells from blocks_of_cell alike.
  if (!local && (world.rng.state != right_start.state || world.rng.draws != right_start.draws))
    throw std::logic_error("item placement: the left part's draws were miscounted");
  log.replay();
  if (!local) {
    world.rng = right;
    return;
  }
  // The generator ends where the right half's last draw left it, as in order.
  const std::uint64_t draws = world.rng.draws + (right.draws - before);
  if (right.draws != before) world.rng = right;
  world.rng.draws = draws;
}

void place_items(World& world, const ItemTable& table, std::int32_t item_factor,
                 const ItemLimits& limits) {
  NoTrace none;
  place_items(world, table, item_factor, none, limits);
}

template void place_items(World&, const ItemTable&, std::int32_t, NoTrace&, const ItemLimits&);
template void place_items(World&, const ItemTable&, std::int32_t, CellTrace&, const ItemLimits&);

}  // namespace terravel
