#pragma once

// What the commands' parsers share, and the entry of each command. Each
// command's words, options and entry sit in a file of their own here, and
// its work in the folder below that does it:
//   jobs_commands.cpp    compile, extract-karte, extract-mapz (world/jobs.cpp,
//                        compile/)
//   check_command.cpp    check (world/check.cpp)
//   explain_command.cpp  explain (tools/explain.cpp)
//   diff_command.cpp     diff (tools/diff.cpp)
//   palette_command.cpp  palette (world/palette.cpp)
//   view_options.cpp     view (its work in viewer/, handed in by set_view_runner)
//   watch_command.cpp    watch (tools/watch.cpp)
//   new_command.cpp      new (tools/new_world.cpp)
// and help in command_line.cpp, which keeps their order.

#include <cstdio>
#include <string>
#include <string_view>

#include "app/cli/command_line.h"
#include "app/world/world_settings.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/world.h"

namespace terravel::cli {

// --color WHEN's word; another word is a usage error of `command`.
ColourMode colour_mode_from(const std::string& when, std::string_view command);
// --color=WHEN among a command's options: takes effect at once.
bool colour_option(ArgReader& in, std::string_view command);

// The options every job command takes, and their rows.
struct JobOptions {
  bool quiet = false;
  bool timings = false;
};
bool job_option(ArgReader& in, JobOptions& options);
extern const Flag kTimingsFlag;
extern const Flag kQuietFlag;

// Runs one job of the menu; the status is the menu's.
template <typename Job>
int run_job(const char* name, Session& session, const JobOptions& options, Job job) {
  {
    QuietConsole silenced(QuietConsole::kStdout, options.quiet || session.quiet);
    stage_times().clear();
    job(session.world());
  }
  if (options.timings) {
    std::fflush(stdout);
    std::fputs(stage_time_table(name).c_str(), stderr);
  }
  return had_trouble() ? kExitTrouble : kExitOk;
}

// The options that override a world's settings for one run (compile, watch,
// view --watch).
bool settings_option(ArgReader& in, WorldSettings& asked);
// The settings file of the world in the current folder (after -C) under the
// flags of the command line; a file that cannot be used is refused.
WorldSettings settings_with(const WorldSettings& asked, std::string_view command);

// The entries, in the files named above.
Command compile_command();
Command extract_karte_command();
Command extract_mapz_command();
Command check_command();
Command explain_command();
Command diff_command();
Command palette_command();
Command view_command();
Command watch_command();
Command new_command();

}  // namespace terravel::cli
