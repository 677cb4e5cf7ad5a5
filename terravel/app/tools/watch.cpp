#include "app/tools/watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/compile/incremental.h"
#include "app/compile/world_state.h"
#include "app/world/check.h"
#include "app/world/command_error.h"
#include "app/world/jobs.h"
#include "app/world/world_folder.h"
#include "common/file_watch.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "scripts/colour_tokens.h"
#include "scripts/tables.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Outcome = IncrementalResult::Outcome;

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
constexpr int kClosedSettleMs = 20;
// How long a rebuild that failed waits for more of a save before it says so:
// a writer may pause between two parts of a file.
constexpr int kFailedSettleMs = 1000;

// The watch of the inputs and the extracted bitmap, which counts as a change
// only while an extraction is to be tried again.
class Inputs {
 public:
  explicit Inputs(bool extract)
      : files_(world_input_paths()), watch_(with_output(files_, extract)) {}

  const std::vector<fs::path>& files() const { return files_; }

  // The inputs changed within `timeout_ms` (and the extracted bitmap, when
  // `output_counts`).
  bool changed(int timeout_ms, bool output_counts) {
    const std::vector<fs::path> seen = watch_.wait(timeout_ms);
    const fs::path output = fs::absolute(kColourBitmap).lexically_normal();
    return std::any_of(seen.begin(), seen.end(),
                       [&](const fs::path& f) { return output_counts || f != output; });
  }

  // Waits until no watched file has changed for `settle_ms` (kClosedSettleMs
  // once every writer has closed its file) and their sizes and change times
  // hold still.
  void wait_until_settled(int settle_ms) {
    for (;;) {
      const std::vector<common::FileStatus> before = look_at(files_);
      const int quiet = watch_.writers_done() ? std::min(settle_ms, kClosedSettleMs) : settle_ms;
      if (changed(quiet, false)) continue;
      if (same_looks(before, look_at(files_))) return;
    }
  }

 private:
  // The extraction's bitmap is watched too, so that an extraction that failed
  // is tried again when its place is mended.
  static std::vector<fs::path> with_output(std::vector<fs::path> files, bool extract) {
    if (extract) files.push_back(kColourBitmap);
    return files;
  }
  std::vector<fs::path> files_;
  common::FileWatch watch_;  // before the first compile: a save meanwhile is seen
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string time_of_day() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "??:??:??";
  if (const std::tm* t = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", t);
  return text;
}

std::string count_of(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Holds the findings of a rebuild and counts them: they are printed with the
// rebuild's line, or dropped when the rebuild is made again because the
// inputs were still being written. At most StderrSink::kWarningsPerFile per
// reading of a file, as the jobs print them.
class HeldSink : public DiagnosticSink {
 public:
  void report(const Finding& finding) override {
    if (finding.severity == Severity::error) ++errors;
    if (finding.severity == Severity::warning) ++warnings;
    if (++counts_[finding.file] <= StderrSink::kWarningsPerFile)
      lines_.push_back(format_finding(finding, colour_for(stderr), false));
  }
  bool keeps_next(std::string_view file) override {
    const auto it = counts_.find(file);
    if (it == counts_.end() || it->second < StderrSink::kWarningsPerFile) return true;
    ++it->second;
    ++warnings;  // made, but not shown
    return false;
  }
  void end_of_file(const std::string& file) override {
    const auto it = counts_.find(file);
    if (it == counts_.end()) return;
    const int more = it->second - StderrSink::kWarningsPerFile;
    counts_.erase(it);
    if (more > 0)
      lines_.push_back(file + ": warning: " + std::to_string(more) + " more warnings suppressed");
  }
  void hold_line(std::string line) { lines_.push_back(std::move(line)); }
  // An error that ended the rebuild, printed after the findings.
  void hold_error() { error_ = std::current_exception(); }

  void print() const {
    std::fflush(stdout);
    for (const std::string& line : lines_) std::fprintf(stderr, "%s\n", line.c_str());
    if (!error_) return;
    try {
      std::rethrow_exception(error_);
    } catch (const FatalError& e) {
      print_command_line_error(e);
    }
  }

  int warnings = 0;
  int errors = 0;

 private:
  std::map<std::string, int, std::less<>> counts_;
  std::vector<std::string> lines_;
  std::exception_ptr error_;  // a FatalError
};

struct Rebuild {
  IncrementalResult result;
  std::shared_ptr<HeldSink> findings = std::make_shared<HeldSink>();
  bool strict_stop = false;        // --strict: the check found a mistake; nothing was written
  bool extracted = false;          // bmp/karte_xxl.bmp was written
  bool extraction_failed = false;  // ... or could not be
  std::string fault;               // what stopped it, as standard error says it ("FILE: CAUSE")
  int warnings = 0;
  int errors = 0;
};

// --strict: the check's findings on standard error; false when one of them is
// an error or a warning.
bool passes_check(Rebuild& r) {
  const std::vector<Finding> findings = check_world();
  if (check_status(findings) == kExitOk) return true;
  for (const Finding& f : findings) {
    r.findings->hold_line(format_finding(f, colour_for(stderr)));
    if (f.severity == Severity::error) ++r.errors;
    if (f.severity == Severity::warning) ++r.warnings;
  }
  r.result.message = "--strict: " + check_summary(findings) + "; nothing was written";
  return false;
}

// One rebuild: the settings, the check under --strict, the incremental
// compile, then the extraction (also when only an extraction that failed
// before is to be tried again).
Rebuild rebuild(const WatchOptions& options, bool extraction_owed, bool& told_draws) {
  Rebuild r;
  r.result.outcome = Outcome::failed;
  reset_trouble();
  HeldSink& held = *r.findings;
  ScopedSink holding(held);
  try {
    QuietConsole silenced(QuietConsole::kStdout);
    std::string error;
    std::vector<std::string> warnings;
    const std::optional<WorldSettings> file = load_world_settings(error, &warnings);
    for (std::string& w : warnings) held.hold_line(std::move(w));
    r.warnings += static_cast<int>(warnings.size());
    if (!file) {
      ++r.errors;
      held.hold_line("terravel: error: " + error);
      r.fault = error;
      r.result.message = "the settings cannot be used; the world stands as it was";
      return r;
    }
    const WorldSettings settings = overlay(*file, options.asked);
    if (settings.draws == DrawMode::sequential && !std::exchange(told_draws, true))
      warn("watch: the settings say 'draws sequential'; watch compiles with local draws");
    if (settings.strict.value_or(false) && !passes_check(r)) {
      r.strict_stop = true;
      return r;
    }
    IncrementalFlags flags;
    flags.settings = settings;
    flags.wait_for_lock = true;  // another compile of the world: rebuild when it has ended
    flags.extract_karte_after = options.extract;  // its bitmap is checked against the compile's
    auto world = make_world(settings.size.value_or(WorldSize{}));
    r.result = run_incremental_compile(*world, flags);
    const bool wrote = r.result.outcome == Outcome::compiled;
    if (options.extract &&
        (wrote || (extraction_owed && r.result.outcome == Outcome::up_to_date))) {
      reset_trouble();
      world.reset();
      auto again = std::make_unique<World>();
      ColourTokens tokens;
      try {
        run_colour_extraction_job(*again, tokens, r.result.answers ? &*r.result.answers : nullptr);
      } catch (const FatalError& e) {
        held.hold_error();
        r.fault = command_line_error_text(e);
        note_trouble();
      }
      r.extracted = !had_trouble();
      r.extraction_failed = !r.extracted;
    }
  } catch (const FatalError& e) {
    held.hold_error();
    r.fault = command_line_error_text(e);
    ++r.errors;
    r.result.outcome = Outcome::failed;
    r.result.message = "the world stands as it was";
  }
  r.warnings += held.warnings;
  r.errors += held.errors;
  return r;
}

std::string tally(const Rebuild& r) {
  std::string t = count_of(r.warnings, "warning");
  if (r.errors > 0) t = count_of(r.errors, "error") + ", " + t;
  return t;
}

// Prints the line of a rebuild.
void report(const Rebuild& r, Clock::time_point saved) {
  r.findings->print();
  std::fflush(stdout);
  const std::string when = time_of_day();
  const IncrementalResult& result = r.result;
  if (r.strict_stop) {
    warn(when + " watch: " + result.message + ": the last good world stands; watching on");
  } else if (result.outcome == Outcome::compiled && r.extraction_failed) {
    warn(when + " watch: " + result.message + ", but " + kColourBitmap.generic_string() +
         " could not be written (" + tally(r) + "); tried again at the next change; watching on");
  } else if (result.outcome == Outcome::compiled) {
    std::printf("%s rebuilt: %s (%.2f s from the save to the files written; %s)\n", when.c_str(),
                result.message.c_str(), seconds_since(saved), tally(r).c_str());
  } else if (result.outcome == Outcome::up_to_date && r.extraction_failed) {
    warn(when + " watch: " + kColourBitmap.generic_string() + " could not be written again (" +
         tally(r) + "); tried again at the next change; watching on");
  } else if (result.outcome == Outcome::up_to_date) {
    const std::string again =
        r.extracted ? "; " + kColourBitmap.generic_string() + " written again" : "";
    std::printf("%s unchanged: the world is as the last compile made it%s (%s)\n", when.c_str(),
                again.c_str(), tally(r).c_str());
  } else {
    warn(when + " watch: " + result.message + " (" + tally(r) + "); watching on");
  }
  std::fflush(stdout);
}

// The names watched, for the line at the start.
std::string watched_names(const std::vector<fs::path>& files) {
  std::string out;
  std::size_t tables = 0;
  for (const fs::path& f : files) {
    if (f.parent_path() == kScriptsFolder) {
      ++tables;
      continue;
    }
    out += (out.empty() ? "" : ", ") + f.generic_string();
  }
  return out + " and the " + std::to_string(tables) + " rule tables of scripts/";
}

}  // namespace

int run_watch(const WatchOptions& options, WatchObserver* observer) {
  std::error_code ec;
  const fs::path folder = fs::absolute(fs::current_path(ec)).lexically_normal();
  if (!fs::is_regular_file(kConfigFile, ec)) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "terravel: error: watch: %s is not a world's folder: it has no config.dat\n"
                 "terravel: hint: run watch in a world's folder (or with -C DIR); "
                 "'terravel new DIR' makes a new world\n",
                 common::path_utf8(folder).c_str());
    return kExitTrouble;
  }
  Inputs inputs(options.extract);
  warn("watching " + common::path_utf8(folder) + ": " + watched_names(inputs.files()) +
       (options.once ? "; once" : "; Ctrl-C ends it"));
  Clock::time_point saved = Clock::now();
  bool extraction_owed = false;
  bool told_draws = false;
  bool first = true;
  for (;;) {
    if (!first) {
      if (!inputs.changed(1000, extraction_owed)) continue;
      saved = Clock::now();
      inputs.wait_until_settled(options.settle_ms);
      if (observer) observer->rebuilding();
    }
    Rebuild r = rebuild(options, extraction_owed, told_draws);
    // A rebuild that failed while the inputs were still being written is
    // not reported: the rest of the save is waited for and compiled.
    while (r.result.outcome == Outcome::failed && !options.once &&
           inputs.changed(kFailedSettleMs, false)) {
      inputs.wait_until_settled(options.settle_ms);
      r = rebuild(options, extraction_owed, told_draws);
    }
    if (r.extracted) extraction_owed = false;
    if (r.extraction_failed) extraction_owed = true;
    report(r, saved);
    const bool failed =
        r.result.outcome != Outcome::compiled && r.result.outcome != Outcome::up_to_date;
    const std::string fault = r.fault.empty() ? r.result.message : r.fault;
    if (first) {
      first = false;
      if (observer && !observer->started(r.result)) return kExitTrouble;
      if (observer && failed) observer->rebuild_failed(fault);
      if (options.once)
        return r.result.outcome == Outcome::failed || r.extraction_failed ? kExitTrouble : kExitOk;
      continue;
    }
    if (observer && r.result.outcome == Outcome::compiled) observer->rebuilt(r.result);
    if (observer && failed) observer->rebuild_failed(fault);
    if (observer) observer->rebuild_ended();
  }
}

}  // namespace terravel
