/*
 * Brings a world up to date by recompiling as little as its recorded state allows. The state file
 * is read and checked first, then the given options are held against it, then fresh fingerprints
 * of the inputs are compared with the recorded ones. The outcome is nothing to do, a window around
 * the changed blocks, or a compile of the whole recorded rectangle. A window that finds the
 * world's files unusable falls through to that whole compile.
 */
#include "app/incremental.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/edit_reach.h"
#include "app/jobs.h"
#include "app/window_compile.h"
#include "core/config.h"
#include "core/errors.h"

namespace terravel {

namespace {

using Outcome = IncrementalResult::Outcome;

// Options that were not given, or that repeat the recorded value, pass. Only the first clash is
// returned, in the order seed, statics, factor: with `--factor 50` on a world made with 100, the
// text says the option gives 50 but the world was made with 100. Empty means no clash.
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

// The answers that compile the world again as its state says it was made
// (with local draws: incremental_state refuses any other).
CompileAnswers answers_from(const WorldState& state, bool wait_for_lock) {
  // The recorded answers say how the world was made; waiting for the lock concerns this run alone,
  // so it comes from the flags.
  CompileAnswers a = answers_from_state(state);
  a.wait_for_lock = wait_for_lock;
  a.warn_unnamed_colours = true;
  return a;
}

// The maximum edges are exclusive, so a block from 64 to 128 both ways is 64 x 64 = 4096 cells.
// The sides are widened to 64 bits before they are multiplied, so the product cannot overflow 32
// bits.
std::int64_t area(const Rect& r) {
  return std::int64_t{r.max_x - r.min_x} * std::int64_t{r.max_y - r.min_y};
}

// The first window about the changed blocks: wide enough for what a change
// reaches in most worlds, so that it seldom has to grow.
constexpr std::int32_t kFirstMargin = 128;

// Why the world's files cannot take a window: one of them is missing (a
// full compile writes them anew); empty when all are there.
std::string missing_world_file(const WorldState& state) {
  // The list has to follow what the recorded answers make a compile write: the map unless only
  // items are written, index and data for the files and items-only modes, the script for its own
  // mode, and the altitude bitmap if it was asked for. A file left out here would go missing
  // unnoticed.
  std::vector<std::filesystem::path> files;
  const StaticsMode statics = statics_mode_from_answer(state.statics);
  Config config;
  if (!read_config_paths("config.dat", config)) return "config.dat cannot be read: a full compile";
  if (statics != StaticsMode::items_only) files.push_back(config.map_path);
  if (statics == StaticsMode::files || statics == StaticsMode::items_only)
    files.insert(files.end(), {config.statics_index_path, config.statics_data_path});
  if (statics == StaticsMode::script) files.push_back("statics.wsc");
  if (state.altitude_bitmap) files.push_back("bmp/mapz_xxl.bmp");
  // The error code overload keeps a failed query from throwing; such a path, like a directory in
  // the file's place, counts as missing.
  std::error_code ec;
  for (const auto& f : files)
    if (!std::filesystem::is_regular_file(f, ec))
      return f.generic_string() + " is missing: a full compile";
  return {};
}

// Why the changes are compiled over the whole rectangle of the world; empty
// when a window will do.
std::string whole_reason(const InputChanges& changes, const WorldState& state) {
  // Tested first, because with outdated fingerprints the other differences mean nothing.
  if (changes.outdated_prints) return "a full compile";
  if (!changes.tables.empty()) return "a table changed, which may reach every cell: a full compile";
  // A default Rect is the whole map, which compare_inputs() gives for a bitmap that was resized or
  // cannot be read, so finding one means there are no single blocks to build a window from.
  for (const auto* blocks : {&changes.karte, &changes.mapz})
    if (std::find(blocks->begin(), blocks->end(), Rect{}) != blocks->end())
      return "a bitmap changed its size or cannot be read: a full compile";
  return missing_world_file(state);
}

// The changed blocks' rectangle.
Rect bounds_of(const InputChanges& changes) {
  // Starts inside out, with the minimum at the far edge and the maximum at zero, so that the first
  // block included sets all four sides.
  Rect b{kMapWidth, kMapHeight, 0, 0};
  for (const auto* blocks : {&changes.karte, &changes.mapz, &changes.patches})
    for (const Rect& r : *blocks) b.include(r);
  return b;
}

// The windowed compile of changed bitmaps and add-file records.
IncrementalResult compile_window(World& world, const WorldState& state, WorldState inputs,
                                 const InputChanges& changes, const CompileAnswers& answers) {
  const Rect compiled = state.rect;
  // The rules are built from the tables, which arrive only with the first judgement; later windows
  // reuse them.
  std::optional<ReachRules> rules;
  const JudgeWindow judge = [&](const World& w, const RuleTables& t, const Rect& window) {
    if (!rules) rules.emplace(t.texture_smooth, t.coast_rules, t.items);
    const WindowVerdict v =
        judge_window(w, *rules, compiled, window, changes.karte, changes.mapz, changes.patches);
    // The next, larger window is handed over with every verdict, so the compile can go on by
    // itself when this one was not enough.
    return WindowStep{v.enough, v.written, next_window(window, compiled)};
  };
  // The margin of 128 cells is two fingerprint blocks; the recorded rectangle is passed along as
  // the bound, since cells outside it were not part of the compile.
  const Rect first = grown_rect(bounds_of(changes), kFirstMargin, compiled);
  const WindowedCompile done =
      run_windowed_compile(world, answers, std::move(inputs), first, judge);
  IncrementalResult result;
  // Left without a message or cell counts, because the caller replaces this result with that of a
  // whole compile.
  if (done.unusable_files) {
    result.outcome = Outcome::unusable_state;  // the caller compiles the whole world
    return result;
  }
  result.outcome = done.wrote ? Outcome::compiled : Outcome::failed;
  result.cells = area(done.window);
  result.written = done.written;
  result.message = std::to_string(result.cells) + " cells recompiled";
  // The number of windows is mentioned only when the first one had to grow.
  if (done.windows > 1) result.message += " (" + std::to_string(done.windows) + " windows)";
  result.message += ", " + std::to_string(area(done.written)) + " written";
  return result;
}

}  // namespace

// Three things must hold before a state can serve: it can be read, the draws were local, and the
// last write covered the whole world instead of one region. Otherwise `message` says why and how
// to get a usable state, and nothing is returned.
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
  // incremental_state() has already put the reason in the message; the outcome stays at its
  // initial value.
  if (!state) return result;
  result.message = contradiction(*state, flags);
  if (!result.message.empty()) {
    result.outcome = Outcome::contradiction;
    return result;
  }
  // Taken before any compiling, and compared before being moved into the window compile, which
  // leaves `inputs` unusable afterwards.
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
  const CompileAnswers answers = answers_from(*state, flags.wait_for_lock);
  // Getting here with no reason for a whole compile means some input did change, so the message
  // can name the changes without checking.
  if (whole.empty()) {
    const IncrementalResult window =
        compile_window(world, *state, std::move(inputs), changes, answers);
    // Setting the reason here sends control into the block below, which overwrites the outcome,
    // cells and message stored from the window.
    if (window.outcome == Outcome::unusable_state)
      whole = "the world's files cannot be used: a full compile";
    result.outcome = window.outcome;
    result.cells = window.cells;
    result.written = window.written;
    result.message = "changed " + result.changes + "; " + window.message;
  }
  if (!whole.empty()) {
    run_compile_job(world, answers);
    // The job's success is read from the run's trouble mark, so trouble noted earlier in the same
    // run also counts as failure.
    result.outcome = had_trouble() ? Outcome::failed : Outcome::compiled;
    result.cells = area(state->rect);
    // The changes may be empty here, when a missing world file is the only reason to compile; the
    // prefix is then dropped.
    result.message = (changes.any() ? "changed " + result.changes + "; " : std::string()) + whole +
                     ", " + std::to_string(result.cells) + " cells recompiled";
  }
  if (result.outcome == Outcome::failed) result.message += "; the world stands as it was";
  return result;
}

}  // namespace terravel
