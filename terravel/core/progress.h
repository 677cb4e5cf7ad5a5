#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace terravel {

// The separator line between the phases of a job.
inline constexpr const char* kSeparator = "---------------------------------------\n";

// The progress line: while a long loop runs and standard error is a terminal,
// one line on standard error, rewritten in place, with the loop's name and the
// share of its work done ("convert 42%"). It is erased when the loop ends and
// before any console text, so that it never stands among the job's lines.
// Nothing of it goes to standard output.
void erase_progress_line();
// The same from a signal handler: one write(2) to standard error, nothing else.
void erase_progress_line_on_signal();

// While true, say() prints nothing. Set through QuietConsole only.
inline bool quiet_console = false;

// Keeps the console quiet while it lives, and leaves it as it found it:
//   QuietConsole quiet;                            say() prints nothing (the jobs'
//                                                  lines; check runs the readers so)
//   QuietConsole quiet(QuietConsole::kStdout);     nothing reaches standard output
//   QuietConsole quiet(QuietConsole::kToStderr);   standard output goes to standard
//                                                  error, apart from a report
// `on` false keeps it from doing anything (--quiet not given).
class QuietConsole {
 public:
  enum Reach { kJobLines, kStdout, kToStderr };

  explicit QuietConsole(Reach reach = kJobLines, bool on = true);
  ~QuietConsole();
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  bool was_quiet_;
  bool flag_set_ = false;
  int saved_output_ = -1;
};

// Console text of the jobs: written to standard output at once, so that it
// keeps its place among prompts and messages on standard error.
inline void say(const char* text) {
  erase_progress_line();
  if (quiet_console) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}
inline void say(const std::string& text) { say(text.c_str()); }

// Counts the work of one long loop for the progress line:
//   ProgressCount progress("convert", columns);   before the loop
//   progress.step();                              once per column
// A step costs an increment and a comparison; the line is redrawn only when the
// percentage changes.
class ProgressCount {
 public:
  ProgressCount(const char* name, std::int64_t total);
  ~ProgressCount();
  ProgressCount(const ProgressCount&) = delete;
  ProgressCount& operator=(const ProgressCount&) = delete;

  void step() {
    if (++done_ >= next_) advance();
  }

 private:
  void advance();

  const char* name_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  std::int64_t next_;  // the count at which the percentage changes next
};

// Progress counts made on the calling thread from now on show nothing: work
// on a second thread leaves the line to the first.
void mute_progress_in_this_thread();

// Where the progress line goes: standard error when it is a terminal (the
// default), any stream (for tests), or nowhere (nullptr).
void set_progress_output(std::FILE* out);

// The wall time, user and system time of each stage of a job:
//   StageTimer stages("tables");   times the first stage
//   stages.next("bitmaps");        ends it and times the next
// The last stage ends with the object. Finished stages are added to
// stage_times() in order.
struct StageTime {
  std::string name;
  double wall_seconds = 0;
  double user_seconds = 0;
  double system_seconds = 0;
  std::uint64_t page_faults = 0;
  double peak_mib = 0;  // the process's peak resident memory at the stage's end
};

class StageTimer {
 public:
  explicit StageTimer(const char* name);
  ~StageTimer();
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

  void next(const char* name);

 private:
  void start(const char* name);
  void stop();

  StageTime current_;
  double wall_ = 0, user_ = 0, system_ = 0;  // at the start of the current stage
  std::uint64_t faults_ = 0;
};

std::vector<StageTime>& stage_times();

// The table of stage_times() under the heading `title`, with a total row and the
// peak resident memory of the process so far.
std::string stage_time_table(const char* title);

}  // namespace terravel
