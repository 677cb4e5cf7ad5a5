#include "stages/cell_sweep.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/parallel.h"
#include "core/progress.h"
#include "stages/item_smoothing.h"
#include "stages/neighbour_patterns.h"
#include "stages/reach.h"
#include "stages/texture_smoothing.h"

namespace terravel {

namespace {

// The rules of the three border stages for one colour. Runs of one colour are
// long, so the answer for the last colour is kept.
class ColourRules {
 public:
  ColourRules(const CoastTransitions& coasts, const TextureSmoothing& textures,
              const ItemSmoothing& items)
      : coast_(coasts), textures_(textures), items_(items) {}

  void look_up(std::int32_t colour) {
    if (known_ && colour == colour_) return;
    known_ = true;
    colour_ = colour;
    coast = coast_.index().find(colour);
    texture = textures_.index().find(colour);
    item = items_.index().find(colour);
    acts_inside = (coast && coast->inside) || (texture && texture->inside);
  }

  const RuleIndex::Entry* coast = nullptr;
  const RuleIndex::Entry* texture = nullptr;
  const RuleIndex::Entry* item = nullptr;
  bool acts_inside = false;  // some coast or texture rule can act inside an area

 private:
  const CoastTransitions& coast_;
  const TextureSmoothing& textures_;
  const ItemSmoothing& items_;
  bool known_ = false;
  std::int32_t colour_ = 0;
};

// The tables of the sweep, made once per sweep.
struct SweepJobs {
  SweepJobs(const ColourTables& colours, const CoastRules& coast_rules,
            const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules)
      : coast(coast_rules, colours.coast),
        textures(texture_rules),
        items(item_rules, colours.coast) {}
  CoastTransitions coast;
  TextureSmoothing textures;
  ItemSmoothing items;
};

// Rows y0 .. y1 - 1 of column x, drawing from `rng`.
template <typename Trace>
void sweep_rows(World& world, const SweepJobs& jobs, ColourRules& rules, const CliffTable& cliffs,
                Random& rng, int x, int y0, int y1, Trace& trace) {
  const std::int32_t* karte = world.karte.column(x);
  // The columns either side; the sweep stays a margin inside the grid, so
  // only x = 0 and y = 0 have neighbours outside it.
  const std::int32_t* left = x >= 1 ? world.karte.column(x - 1) : nullptr;
  const std::int32_t* right = world.karte.column(x + 1);
  for (int y = y0; y < y1; ++y) {
    const std::int32_t c = karte[y];
    rules.look_up(c);
    // Most cells lie inside an area (their eight neighbours of their own
    // colour), where few rules can act.
    const bool inside = (rules.coast || rules.texture || rules.item) && left && y >= 1 &&
                        karte[y - 1] == c && karte[y + 1] == c && left[y - 1] == c &&
                        left[y] == c && left[y + 1] == c && right[y - 1] == c && right[y] == c &&
                        right[y + 1] == c;
    if ((rules.coast || rules.texture) && (!inside || rules.acts_inside)) {
      const Neighbourhood around(world.karte, x, y);
      if (rules.coast && (!inside || rules.coast->inside))
        apply_coast_rules(world, rng, jobs.coast, *rules.coast, around, x, y, trace);
      if (rules.texture && (!inside || rules.texture->inside))
        smooth_textures(world, rng, jobs.textures, *rules.texture, around, x, y, trace);
    }
    place_cliffs(world, rng, cliffs, x, y, trace);  // none of the four stages changes World::karte
    if (rules.item) {
      if (inside && !Trace::kOn)
        smooth_items_inside(world, rng, jobs.items, *rules.item, x, y);
      else
        smooth_items(world, rng, jobs.items, *rules.item, x, y, trace);
    }
  }
}

// The sweep with local draws on two threads, as a wavefront: the threads take
// the columns in turn, and each column keeps kSweepLag rows behind the column
// before it (stages/reach.h), so every cell finds its neighbours as one
// thread leaves them. Each column tells how far it got every kRowsPerStep
// rows.
void sweep_on_two_threads(World& world, const SweepJobs& jobs, const CliffTable& cliffs, int min_x,
                          int max_x, int min_y, int max_y) {
  constexpr int kRowsPerStep = 64;
  struct alignas(64) Progress {
    std::atomic<int> rows{0};  // rows done from min_y
  };
  const int columns = max_x - min_x;
  std::vector<Progress> done(static_cast<std::size_t>(columns));
  std::atomic<bool> failed{false};
  const int height = max_y - min_y;

  // Waits until column i has done `rows` rows (or all it has); false when the
  // other thread failed.
  const auto wait_for = [&](int i, int rows) {
    const std::atomic<int>& got = done[static_cast<std::size_t>(i)].rows;
    for (int spins = 0; got.load(std::memory_order_acquire) < rows; ++spins) {
      if (failed.load(std::memory_order_relaxed)) return false;
      if (spins > 64) std::this_thread::yield();
    }
    return true;
  };
  const auto columns_from = [&](int first, Random& rng) {
    NoTrace none;
    ColourRules rules(jobs.coast, jobs.textures, jobs.items);
    const StaticStore::Lane lane(world.statics);
    ProgressCount progress(stage_timing(TraceStage::coast), (columns - first + 1) / 2);
    try {
      for (int i = first; i < columns; i += 2, progress.step()) {
        std::atomic<int>& mine = done[static_cast<std::size_t>(i)].rows;
        for (int row = 0; row < height; row += kRowsPerStep) {
          const int end = std::min(row + kRowsPerStep, height);
          if (i > 0 && !wait_for(i - 1, std::min(end - 1 + kSweepLag, height))) return;
          sweep_rows(world, jobs, rules, cliffs, rng, min_x + i, min_y + row, min_y + end, none);
          mine.store(end, std::memory_order_release);
        }
      }
    } catch (...) {
      failed.store(true);
      throw;
    }
  };
  Random second = world.rng;
  const std::uint64_t before = world.rng.draws;
  run_beside([&] { columns_from(0, world.rng); }, [&] { columns_from(1, second); });
  world.rng.draws += second.draws - before;
}

}  // namespace

template <StageTrace Trace>
void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs, Trace& trace) {
  const SweepJobs jobs(colours, coast_rules, texture_rules, item_rules);
  const Rect& r = world.rect;
  const int min_x = std::max(r.min_x, 0), max_x = std::min(r.max_x, map_width());
  const int min_y = std::max(r.min_y, 0), max_y = std::min(r.max_y, map_height());
  // Sequential draws fix one order of every draw; local draws only need each
  // cell to find its neighbours as one thread leaves them. The sweep's
  // altitudes (fixed ones, 20 to 30, means of two) fit the grid as it is, so
  // it never changes its width under the other thread.
  if constexpr (!Trace::kOn) {
    if (world.rng.mode == DrawMode::local && second_thread_allowed() && max_x - min_x >= 2 &&
        max_y > min_y)
      return sweep_on_two_threads(world, jobs, cliffs, min_x, max_x, min_y, max_y);
  }
  ColourRules rules(jobs.coast, jobs.textures, jobs.items);
  ProgressCount progress(stage_timing(TraceStage::coast), max_x - min_x);
  for (int x = min_x; x < max_x; ++x, progress.step())
    sweep_rows(world, jobs, rules, cliffs, world.rng, x, min_y, max_y, trace);
}

void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs) {
  NoTrace none;
  run_cell_sweep(world, colours, coast_rules, texture_rules, item_rules, cliffs, none);
}

template void run_cell_sweep(World&, const ColourTables&, const CoastRules&,
                             const TextureSmoothRules&, const ItemsSmoothRules&, const CliffTable&,
                             NoTrace&);
template void run_cell_sweep(World&, const ColourTables&, const CoastRules&,
                             const TextureSmoothRules&, const ItemsSmoothRules&, const CliffTable&,
                             CellTrace&);

}  // namespace terravel
