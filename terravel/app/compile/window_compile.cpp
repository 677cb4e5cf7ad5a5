#include "app/compile/window_compile.h"

#include <memory>
#include <optional>

#include "app/compile/compile_job.h"
#include "app/compile/world_lock.h"
#include "app/world/world_folder.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/progress.h"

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

// Runs the stages over `first` and the larger windows the judge asks for,
// until one is enough; returns the item factor of the last run.
std::int32_t compile_windows(World& world, const CompileAnswers& answers, const CompilePlan& plan,
                             const RuleTables& tables, const ReachRules& reach,
                             const JudgeWindow& judge, StageTimer& stages, const Rect& first,
                             WindowedCompile& result) {
  Rect window = first;
  std::int32_t factor = 0;
  for (;;) {
    ++result.windows;
    random_seed(world.rng, answers.seed, DrawMode::local);
    world.rect = window;
    // The stages write every cell of the window anew; what the grids hold
    // around it (from a smaller window, or an earlier job) is read only by
    // cells the judge counts as possibly wrong.
    if (!world.untouched) clear_working_rectangle(world);
    world.untouched = false;
    NoTrace no_trace;
    factor = run_stages(world, tables, plan, answers, stages, no_trace);
    const WindowStep step = judge(world, reach, window);
    if (step.enough) {
      result.written = step.written;
      break;
    }
    window = step.next;
  }
  result.window = window;
  return factor;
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
  stages.next("existing files");
  std::optional<ExistingWorld> old =
      ExistingWorld::read(world, plan.statics, answers.bitmap, "a full compile instead");
  if (!old) {
    result.unusable_files = true;
    return result;
  }

  const ReachRules reach(tables.texture_smooth, tables.coast_rules, tables.items);
  if (!world.untouched) clear_around(world, compiled, reach.item_reach() + 2);
  const std::int32_t factor =
      compile_windows(world, answers, plan, tables, reach, judge, stages, first, result);
  settings_into_state(answers, true, factor, compiled, state);
  world.rect = result.written;
  if (!finish_compile(world, plan, answers, tables, &*old, state, stages)) return result;
  result.wrote = !had_trouble();
  say("Done\n");
  return result;
}

}  // namespace terravel
