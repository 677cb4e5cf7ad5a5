#include "app/compile/window_compile.h"

#include <memory>
#include <optional>

#include "app/compile/compile_job.h"
#include "app/compile/world_lock.h"
#include "app/world/world_folder.h"
#include "core/config.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "stages/bitmaps.h"
#include "stages/coast_marking.h"
#include "stages/mountains.h"
#include "stages/reach.h"

namespace terravel {

namespace {

// Gives the cells outside the compiled rectangle, within `width` of it, what
// a fresh World holds there: the stages of a window at the rectangle's edge
// read their altitudes, tiles and marks, which an earlier job on the same
// World (its add-file, say) may have written. Past the edges of the map lies
// only the grids' margin, which no job writes.
void clear_around(World& world, const Rect& compiled, std::int32_t width) {
  if (compiled == Rect{}) return;
  const Rect outer = grown_rect(compiled, width, {0, 0, grid_width(), grid_height()});
  for (int x = outer.min_x; x < outer.max_x; ++x)
    for (int y = outer.min_y; y < outer.max_y; ++y) {
      if (compiled.contains(x, y)) continue;
      world.tile.at(x, y) = 0;
      world.z.set(x, y, 0);
      world.mark.set(x, y, false);
    }
}

// The stages before the cell sweep that paint colours (coast bands, then
// mountain tops) over the window, which texture smoothing and the judge read.
// The bitmaps are loaded over `region` (or whole, where the pictures want
// the whole load) first.
void paint_colours(World& world, const RuleTables& t, const CompilePlan& plan, const Rect& region) {
  if (!plan.bitmap_region || !load_bitmap_region(world, kBitmapsFolder, region)) {
    load_bitmaps(world, kBitmapsFolder, [&] {
      if (plan.full) mark_coasts(world, t.colours);
    });
  } else if (plan.full) {
    mark_coasts(world, t.colours);
  }
  if (plan.full) raise_mountains(world, t.mountains, t.groups);
}

// The part of the pictures a window loads: the cells whose stages read past
// the window are those the judge counts as possibly wrong, and what they read
// there is not the compile's; the pictures are read as far as the stages
// reach all the same, so that they read the pictures' own pixels, as with the
// whole load.
Rect region_of(const Rect& window, const ReachRules& reach) {
  return grown_rect(window, kColourReach + reach.item_reach() + 2,
                    {0, 0, map_width(), map_height()});
}

// Gives the cells of `r` what a fresh World holds in the grids the search
// for the window writes.
void clear_painted(World& world, const Rect& r) {
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y) {
      world.karte.at(x, y) = 0;
      world.mapz.at(x, y) = 0;
      world.tile.at(x, y) = 0;
      world.z.set(x, y, 0);
    }
}

// Finds the window, from `first` over the larger ones the judge asks for,
// with the colours painted in `world` (before any stage runs). When the
// judge asks for the whole of the compiled rectangle (result.whole), a fresh
// World is left fresh for the full compile that follows: the cells painted
// are cleared again. (A World of its own for the search costs more: the
// memory it gives back makes the full compile's stages fault their pages in
// slowly.)
void find_window(World& world, const CompilePlan& plan, const RuleTables& tables,
                 const ReachRules& reach, const JudgeWindow& judge, const Rect& first,
                 WindowedCompile& result) {
  const bool fresh = world.untouched;
  world.untouched = false;
  // What the pictures' whole load or the painting stages say, the stages
  // that follow say again: the search says nothing of its own.
  struct Unheard final : DiagnosticSink {
    void report(const Finding&) override {}
  } unheard;
  const ScopedSink quiet(unheard);
  Rect window = first;
  for (;;) {
    ++result.windows;
    world.rect = window;
    const Rect region = region_of(window, reach);
    CompilePlan painting = plan;
    painting.bitmap_region = &region;
    paint_colours(world, tables, painting, region);
    const WindowStep step = judge(world, reach, window);
    if (step.enough) {
      result.written = step.written;
      result.window = window;
      return;
    }
    if (step.whole) {
      result.whole = true;
      // The windows grow, each holding the one before: this region holds
      // every cell painted.
      if (fresh) {
        clear_painted(world, region);
        world.untouched = true;
      }
      return;
    }
    window = step.next;
  }
}

// Runs the stages once over the window found; returns the item factor used.
std::int32_t compile_window(World& world, const CompileAnswers& answers, CompilePlan plan,
                            const RuleTables& tables, const ReachRules& reach, StageTimer& stages,
                            const Rect& window) {
  const Rect region = region_of(window, reach);
  plan.bitmap_region = &region;
  random_seed(world.rng, answers.seed, DrawMode::local);
  world.rect = window;
  // The stages write every cell of the window anew; what the grids hold
  // around it (from an earlier job) is read only by cells the judge counts as
  // possibly wrong.
  if (!world.untouched) clear_working_rectangle(world);
  world.untouched = false;
  NoTrace no_trace;
  return run_stages(world, tables, plan, answers, stages, no_trace);
}

}  // namespace

WindowedCompile run_windowed_compile(World& world, const CompileAnswers& answers, WorldState state,
                                     const Rect& first, const JudgeWindow& judge) {
  WindowedCompile result;
  const std::unique_ptr<WorldLock> lock = lock_world(answers.wait_for_lock);
  if (!lock) return result;
  // The window is written into the world's files as a region update writes
  // its rectangle; the state is that of a whole compile.
  CompilePlan plan = plan_compile(answers);
  plan.update = true;
  StageTimer stages("tables");
  const Rect compiled = answered_rect(answers);

  say(kSeparator);
  say("SYS|Load external Data...\n");
  read_config(world);
  if (!outputs_may_be_planned(world.config, plan, answers)) return result;
  const RuleTables tables = read_rule_tables(kScriptsFolder, table_use(plan));
  const ReachRules reach(tables.texture_smooth, tables.coast_rules, tables.items);
  stages.next("finding the window");
  if (!world.untouched) clear_around(world, compiled, reach.item_reach() + 2);
  find_window(world, plan, tables, reach, judge, first, result);
  if (result.whole) return result;

  stages.next("existing files");
  std::optional<ExistingWorld> old =
      ExistingWorld::read(world, plan.statics, answers.bitmap, "a full compile instead");
  if (!old) {
    result.unusable_files = true;
    return result;
  }
  const std::int32_t factor =
      compile_window(world, answers, plan, tables, reach, stages, result.window);
  settings_into_state(answers, true, factor, compiled, state);
  world.rect = result.written;
  if (!finish_compile(world, plan, answers, tables, &*old, state, stages)) return result;
  result.wrote = !had_trouble();
  say("Done\n");
  return result;
}

}  // namespace terravel
