#include "app/incremental.h"

#include "app/jobs.h"
#include "core/errors.h"

namespace terravel {

namespace {

using Outcome = IncrementalResult::Outcome;

std::string contradiction(const WorldState& state, const IncrementalFlags& flags) {
  auto clash = [](const char* option, std::int64_t given, std::int64_t made) {
    return "option '" + std::string(option) + "' gives " + std::to_string(given) +
           ", but the world was made with " + std::to_string(made) + " (" +
           kWorldStateFile.string() + "); leave it out, or compile without --incremental";
  };
  if (flags.seed && *flags.seed != state.seed) return clash("--seed", *flags.seed, state.seed);
  if (flags.statics && *flags.statics != state.statics)
    return clash("--statics", *flags.statics, state.statics);
  if (flags.factor && *flags.factor != state.factor)
    return clash("--factor", *flags.factor, state.factor);
  return {};
}

// The answers that compile the world again as its state says it was made.
CompileAnswers answers_from(const WorldState& state, bool wait_for_lock) {
  CompileAnswers a;
  a.seed = state.seed;
  a.draws = DrawMode::local;
  a.statics = statics_mode_from_answer(state.statics);
  a.bitmap = state.altitude_bitmap ? BitmapMode::altitude : BitmapMode::none;
  a.custom_rect = !(state.rect == Rect{});
  a.rect = state.rect;
  a.wait_for_lock = wait_for_lock;
  a.warn_unnamed_colours = true;
  a.item_factor = [factor = state.factor] { return factor; };
  return a;
}

std::int64_t area(const Rect& r) {
  return std::int64_t{r.max_x - r.min_x} * std::int64_t{r.max_y - r.min_y};
}

// Why the changes are compiled over the whole rectangle of the world.
std::string whole_reason(const InputChanges& changes) {
  if (!changes.tables.empty()) return "a table changed, which may reach every cell: a full compile";
  return "a full compile";
}

}  // namespace

std::optional<WorldState> incremental_state(std::string& message) {
  std::string error;
  std::optional<WorldState> state = read_state(kWorldStateFile, error);
  if (!state) {
    message = error + "; compile once with --draws local first";
    return std::nullopt;
  }
  if (!state->local_draws) {
    message = kWorldStateFile.generic_string() +
              ": the world was made with sequential draws; compile once with --draws local first";
    return std::nullopt;
  }
  if (!state->whole) {
    message = kWorldStateFile.generic_string() +
              ": the world was last written by a region update (--update); compile once with "
              "--draws local first";
    return std::nullopt;
  }
  return state;
}

IncrementalResult run_incremental_compile(World& world, const IncrementalFlags& flags) {
  IncrementalResult result;
  const std::optional<WorldState> state = incremental_state(result.message);
  if (!state) return result;
  result.message = contradiction(*state, flags);
  if (!result.message.empty()) {
    result.outcome = Outcome::contradiction;
    return result;
  }
  const InputChanges changes = compare_inputs(*state, print_inputs());
  result.changes = changes.summary();
  if (!changes.any()) {
    result.outcome = Outcome::up_to_date;
    result.message = "nothing changed since the last compile; nothing is written";
    return result;
  }
  run_compile_job(world, answers_from(*state, flags.wait_for_lock));
  result.outcome = had_trouble() ? Outcome::failed : Outcome::compiled;
  result.cells = area(state->rect);
  result.message = "changed " + result.changes + "; " + whole_reason(changes) + ", " +
                   std::to_string(result.cells) + " cells recompiled";
  if (result.outcome == Outcome::failed) result.message += "; the world stands as it was";
  return result;
}

}  // namespace terravel
