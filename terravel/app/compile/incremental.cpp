#include "app/compile/incremental.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/compile/compile_job.h"
#include "app/compile/edit_reach.h"
#include "app/compile/window_compile.h"
#include "app/world/jobs.h"
#include "app/world/world_folder.h"
#include "core/config.h"
#include "core/errors.h"

namespace terravel {

namespace {

using Outcome = IncrementalResult::Outcome;

// Where the settings asked for differ from those the world was made with:
// "factor 1000 where the world was made with 100"; empty when none does.
std::string settings_change(const WorldState& state, const WorldSettings& asked) {
  std::string out;
  auto differs = [&](const char* what, const std::string& given, const std::string& made) {
    out += (out.empty() ? "" : ", ") + std::string(what) + " " + given;
    out += " where the world was made with " + made;
  };
  auto yes = [](bool on) { return std::string(on ? "yes" : "no"); };
  if (state.size != world_size()) differs("size", world_size().text(), state.size.text());
  if (asked.seed && *asked.seed != state.seed)
    differs("seed", std::to_string(*asked.seed), std::to_string(state.seed));
  if (asked.statics && *asked.statics != state.statics)
    differs("statics", std::to_string(*asked.statics), std::to_string(state.statics));
  if (asked.factor && *asked.factor != state.factor)
    differs("factor", std::to_string(*asked.factor), std::to_string(state.factor));
  if (asked.altitude_bitmap && *asked.altitude_bitmap != state.altitude_bitmap)
    differs("mapz-bmp", yes(*asked.altitude_bitmap), yes(state.altitude_bitmap));
  return out.empty() ? out : "the settings give " + out;
}

// The answers of a full compile with local draws: the state's settings where
// there is one, under those asked for.
CompileAnswers restart_answers(const std::optional<WorldState>& state,
                               const IncrementalFlags& flags) {
  CompileAnswers a;
  std::int32_t factor = 100;
  if (state) {
    a = answers_from_state(*state);
    factor = state->factor;
    if (!state->whole || state->size != world_size()) {  // not this world's rectangle
      a.custom_rect = false;
      a.rect = {};
    }
  } else {
    a.seed = compile_seed();
  }
  const WorldSettings& s = flags.settings;
  if (s.seed) a.seed = *s.seed;
  if (s.statics) a.statics = statics_mode_from_answer(*s.statics);
  if (s.altitude_bitmap) a.bitmap = *s.altitude_bitmap ? BitmapMode::altitude : BitmapMode::none;
  if (s.factor) factor = *s.factor;
  a.item_factor = [factor] { return factor; };
  a.draws = DrawMode::local;
  a.update = false;
  a.wait_for_lock = flags.wait_for_lock;
  a.warn_unnamed_colours = true;
  return a;
}

// The answers that compile the world again as its state says it was made
// (with local draws: a state of sequential draws is compiled whole).
CompileAnswers answers_from(const WorldState& state, const IncrementalFlags& flags) {
  CompileAnswers a = answers_from_state(state);
  a.wait_for_lock = flags.wait_for_lock;
  a.extract_karte_after = flags.extract_karte_after;
  a.extract_mapz_after = flags.extract_mapz_after;
  a.warn_unnamed_colours = true;
  return a;
}

std::int64_t area(const Rect& r) {
  return std::int64_t{r.max_x - r.min_x} * std::int64_t{r.max_y - r.min_y};
}

// The first window about the changed blocks: wide enough for what a change
// reaches in most worlds, so that it seldom has to grow.
constexpr std::int32_t kFirstMargin = 128;

// Why the world's files cannot take a window: one of them is missing or not
// the file the last compile wrote (a full compile writes them anew); empty
// when all are as the state describes them.
std::string missing_world_file(const WorldState& state) {
  Config config;
  if (!read_config_paths(kConfigFile, config)) return "config.dat cannot be read: a full compile";
  // A file cut short, restored from a backup or written by another world's
  // compile no longer holds what the state describes.
  for (const WorldOutput& f :
       world_outputs(config, statics_mode_from_answer(state.statics), state.altitude_bitmap))
    if (const std::string why = world_file_mismatch(state, f.path); !why.empty())
      return why + ": a full compile";
  return {};
}

// Why the changes are compiled over the whole rectangle of the world; empty
// when a window will do.
std::string whole_reason(const InputChanges& changes, const WorldState& state) {
  if (changes.outdated_prints) return "a full compile";
  if (!changes.tables.empty()) return "a table changed, which may reach every cell: a full compile";
  for (const auto* blocks : {&changes.karte, &changes.mapz})
    if (std::find(blocks->begin(), blocks->end(), Rect{}) != blocks->end())
      return "a bitmap changed its size or cannot be read: a full compile";
  // The add-file patches cells anywhere, also outside the rectangle a world
  // was compiled over (its altitude bitmap shows them); a window stays inside.
  const Rect& in = state.rect;
  for (const Rect& r : changes.patches)
    if (r.min_x < in.min_x || r.min_y < in.min_y || r.max_x > in.max_x || r.max_y > in.max_y)
      return "an add-file record outside the compiled rectangle changed: a full compile";
  return missing_world_file(state);
}

// The changed blocks' rectangle.
Rect bounds_of(const InputChanges& changes) {
  Rect b{map_width(), map_height(), 0, 0};
  for (const auto* blocks : {&changes.karte, &changes.mapz, &changes.patches})
    for (const Rect& r : *blocks) b.include(r);
  return b;
}

// The windowed compile of changed bitmaps and add-file records; nothing when
// the world's files cannot take a window or the window would be the whole
// rectangle (`whole` says which).
std::optional<IncrementalResult> compile_window(World& world, const WorldState& state,
                                                const WorldState& inputs,
                                                const InputChanges& changes,
                                                const CompileAnswers& answers, bool& whole) {
  const Rect compiled = state.rect;
  const JudgeWindow judge = [&](const World& w, const ReachRules& rules, const Rect& window) {
    const WindowVerdict v =
        judge_window(w, rules, compiled, window, changes.karte, changes.mapz, changes.patches);
    const Rect next = next_window(window, compiled, v.grow);
    return WindowStep{v.enough, v.written, next, !v.enough && next == compiled};
  };
  const Rect first = grown_rect(bounds_of(changes), kFirstMargin, compiled);
  // A window past a quarter of the map costs what a full compile costs, and
  // more for its reading and its region update: compiled whole at once.
  if (area(first) * kWholeWindowFrom > area(compiled)) {
    whole = true;
    return std::nullopt;
  }
  const WindowedCompile done = run_windowed_compile(world, answers, inputs, first, judge);
  whole = done.whole;
  // The caller compiles the whole world.
  if (done.unusable_files || done.whole) return std::nullopt;
  IncrementalResult result;
  result.outcome = done.wrote ? Outcome::compiled : Outcome::failed;
  result.cells = area(done.window);
  result.written = done.written;
  result.message = std::to_string(result.cells) + " cells recompiled";
  if (done.windows > 1) result.message += " (" + std::to_string(done.windows) + " windows)";
  result.message += ", " + std::to_string(area(done.written)) + " written";
  return result;
}

// The state of the world in the current folder when an incremental compile
// can go on from it; otherwise `why` says why not, and `made` holds whatever
// state there is (whose settings a full compile keeps).
std::optional<WorldState> usable_state(const IncrementalFlags& flags,
                                       std::optional<WorldState>& made, std::string& why) {
  std::error_code ec;
  const std::string name = kWorldStateFile.generic_string();
  if (!std::filesystem::exists(kWorldStateFile, ec)) {
    why = "no " + name + " yet";
    return std::nullopt;
  }
  std::string error;
  made = read_state(kWorldStateFile, error);
  if (!made)
    why = error;
  else if (!made->local_draws)
    why = name + ": the world was made with sequential draws";
  else if (!made->whole)
    why = name + ": the world was last written by a region update (--update)";
  else
    why = settings_change(*made, flags.settings);
  if (!why.empty()) return std::nullopt;
  return made;
}

}  // namespace

IncrementalResult run_incremental_compile(World& world, const IncrementalFlags& flags) {
  IncrementalResult result;
  std::optional<WorldState> made;
  const std::optional<WorldState> state = usable_state(flags, made, result.restart);
  if (!state) {
    const CompileAnswers answers = restart_answers(made, flags);
    run_compile_job(world, answers);
    result.outcome = had_trouble() ? Outcome::failed : Outcome::compiled;
    result.cells = answers.custom_rect ? area(answers.rect)
                                       : static_cast<std::int64_t>(map_width()) * map_height();
    result.message = result.restart + "; a full compile with --draws local, " +
                     std::to_string(result.cells) + " cells compiled";
    if (result.outcome == Outcome::failed) result.message += "; the world stands as it was";
    return result;
  }
  WorldState inputs = print_inputs();
  const InputChanges changes = compare_inputs(*state, inputs);
  result.changes = changes.summary();
  // Unchanged inputs are not enough: a world whose files went missing since
  // is compiled anew, not reported as up to date.
  std::string whole = changes.any() ? whole_reason(changes, *state) : missing_world_file(*state);
  if (!changes.any() && whole.empty()) {
    result.outcome = Outcome::up_to_date;
    result.message = "nothing changed since the last compile; nothing is written";
    return result;
  }
  const CompileAnswers answers = answers_from(*state, flags);
  result.answers = answers;
  if (whole.empty()) {
    bool too_large = false;
    const std::optional<IncrementalResult> window =
        compile_window(world, *state, inputs, changes, answers, too_large);
    if (too_large) {
      whole = "the changes reach past a quarter of the map: a full compile";
    } else if (!window) {
      whole = "the world's files cannot be used: a full compile";
    } else {
      result.outcome = window->outcome;
      result.cells = window->cells;
      result.written = window->written;
      result.message = "changed " + result.changes + "; " + window->message;
    }
  }
  if (!whole.empty()) {
    run_compile_job(world, answers, std::move(inputs));
    result.outcome = had_trouble() ? Outcome::failed : Outcome::compiled;
    result.cells = area(state->rect);
    result.message = (changes.any() ? "changed " + result.changes + "; " : std::string()) + whole +
                     ", " + std::to_string(result.cells) + " cells recompiled";
  }
  if (result.outcome == Outcome::failed) result.message += "; the world stands as it was";
  return result;
}

}  // namespace terravel
