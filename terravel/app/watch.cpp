#include "app/watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/incremental.h"
#include "app/jobs.h"
#include "app/program.h"
#include "app/redirected_stdout.h"
#include "app/world_state.h"
#include "common/file_watch.h"
#include "common/platform.h"
#include "core/errors.h"
#include "scripts/colour_tokens.h"
#include "scripts/tables.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Outcome = IncrementalResult::Outcome;

std::vector<fs::path> watched_files() {
  std::vector<fs::path> files = picture_candidates("bmp", "karte");
  for (const fs::path& p : picture_candidates("bmp", "mapz")) files.push_back(p);
  files.insert(files.end(), {"config.dat", "addfiles/addfile.dat"});
  for (const RuleTableEntry& t : kRuleTables) files.push_back(fs::path("scripts") / t.file);
  return files;
}

// The sizes and change times of the watched files, to see a writer still at work.
std::vector<common::FileStatus> look_at(const std::vector<fs::path>& files) {
  std::vector<common::FileStatus> out(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) common::file_status(files[i], out[i]);
  return out;
}

bool same_looks(const std::vector<common::FileStatus>& a,
                const std::vector<common::FileStatus>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].size != b[i].size || a[i].changed != b[i].changed) return false;
  return true;
}

// How long the files must stay quiet once every writer has closed its file:
// a save that replaces several files (karte.bmp and mapz.bmp) ends with one
// close after the other.
constexpr int kClosedSettleMs = 50;

// Waits until no watched file has changed for `settle_ms` (kClosedSettleMs
// once every writer has closed its file) and their sizes and change times
// hold still.
void wait_until_settled(common::FileWatch& watch, const std::vector<fs::path>& files,
                        int settle_ms) {
  for (;;) {
    const std::vector<common::FileStatus> before = look_at(files);
    const int quiet = watch.writers_done() ? std::min(settle_ms, kClosedSettleMs) : settle_ms;
    if (!watch.wait(quiet).empty()) continue;
    if (same_looks(before, look_at(files))) return;
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first compile of a world without a state file: local draws, the
// command line's defaults.
IncrementalResult compile_first(const WatchOptions& options) {
  CompileAnswers a;
  a.seed = options.seed ? *options.seed : compile_seed();
  a.draws = DrawMode::local;
  a.item_factor = [] { return 100; };
  a.warn_unnamed_colours = true;
  auto world = std::make_unique<World>();
  run_compile_job(*world, a);
  IncrementalResult r;
  r.outcome = had_trouble() ? Outcome::failed : Outcome::compiled;
  r.cells = std::int64_t{kMapWidth} * kMapHeight;
  r.changes = "no " + kWorldStateFile.generic_string() + " yet";
  r.message = r.changes + "; a full compile with --draws local, " + std::to_string(r.cells) +
              " cells compiled";
  return r;
}

// One rebuild: the incremental compile, then the extraction. False when it
// failed (the fault is on standard error and the world stands).
IncrementalResult rebuild(const WatchOptions& options) {
  IncrementalResult result;
  reset_trouble();
  try {
    RedirectedStdout silenced(true, RedirectedStdout::kNowhere);
    auto world = std::make_unique<World>();
    result = std::filesystem::exists(kWorldStateFile) ? run_incremental_compile(*world, {})
                                                      : compile_first(options);
    if (result.outcome == Outcome::compiled && options.extract) {
      auto again = std::make_unique<World>();
      ColourTokens tokens;
      run_colour_extraction_job(*again, tokens);
    }
  } catch (const FatalError& e) {
    print_command_line_error(e);
    result.outcome = Outcome::failed;
    result.message = "the world stands as it was";
  }
  return result;
}

// Prints the line of a rebuild; true when it wrote the world.
bool report(const IncrementalResult& r, Clock::time_point saved) {
  std::fflush(stdout);
  switch (r.outcome) {
    case Outcome::compiled:
      std::printf("rebuilt: %s (%.2f s from the save to the files written)\n", r.message.c_str(),
                  seconds_since(saved));
      std::fflush(stdout);
      return true;
    case Outcome::up_to_date:
      return false;
    default:
      warn("watch: " + r.message + "; watching on");
      return false;
  }
}

}  // namespace

int run_watch(const WatchOptions& options, WatchObserver* observer) {
  const std::vector<fs::path> files = watched_files();
  common::FileWatch watch(files);  // before the first compile: a save meanwhile is seen
  std::string message;
  if (fs::exists(kWorldStateFile) && !incremental_state(message)) {
    warn("watch: " + message);
    return kExitTrouble;
  }
  Clock::time_point saved = Clock::now();
  const IncrementalResult first = rebuild(options);
  report(first, saved);
  if (observer && !observer->started(first)) return kExitTrouble;
  if (options.once) return first.outcome == Outcome::failed ? kExitTrouble : kExitOk;
  for (;;) {
    if (watch.wait(1000).empty()) continue;
    saved = Clock::now();
    wait_until_settled(watch, files, options.settle_ms);
    if (observer) observer->rebuilding();
    const IncrementalResult result = rebuild(options);
    if (report(result, saved) && observer) observer->rebuilt(result);
    if (observer) observer->rebuild_ended();
  }
}

}  // namespace terravel
