/*
 * Draws a one-line progress display and gathers time and memory figures for the stages of a job. A
 * ProgressCount redraws only when its count reaches next_, and its destructor erases the line; all
 * counts and threads share g_line, while muting belongs to one thread. StageTimer reads the clocks
 * at both ends of a stage and adds the differences to the list that stage_time_table() prints.
 */
#include "core/progress.h"

#include <chrono>
#include <csignal>
#include <limits>

#include "common/platform.h"
#include "common/terminal.h"

namespace terravel {

namespace {

// As next_, a count that step() does not reach, so a silent ProgressCount costs only the
// comparison.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

struct ProgressLine {
  bool decided = false;  // whether `out` was chosen yet
  std::FILE* out = nullptr;
  // Read by the interrupt handler too.
  volatile std::sig_atomic_t shown = false;
};

ProgressLine g_line;
thread_local bool t_muted = false;

std::FILE* line_output() {
  if (!g_line.decided) {
    g_line.decided = true;
    g_line.out = common::terminal::is_terminal(common::terminal::Stream::error) ? stderr : nullptr;
  }
  return g_line.out;
}

}  // namespace

void erase_progress_line() {
  // t_muted is tested first, so a muted thread leaves the line of another thread alone.
  if (t_muted || !g_line.shown) return;
  std::fputs("\r\x1b[K", g_line.out);
  std::fflush(g_line.out);
  // Cleared only after the flush: an interrupt in between erases the line a second time, which
  // does no harm, while clearing first could leave it standing.
  g_line.shown = false;
}

void erase_progress_line_on_signal() {
  if (g_line.shown && g_line.out == stderr) {
    common::terminal::write_error_raw("\r\x1b[K", 4);
  }
}

void set_progress_output(std::FILE* out) {
  // The old line has to go while g_line.out is still the stream it was drawn on.
  erase_progress_line();
  g_line.decided = true;
  g_line.out = out;
}

void mute_progress_in_this_thread() { t_muted = true; }

// next_ is also the on/off switch. A total of 0 or less gives kNever, which keeps advance() from
// dividing by zero.
ProgressCount::ProgressCount(const char* name, std::int64_t total)
    : name_(name), total_(total), next_(!t_muted && line_output() && total > 0 ? 0 : kNever) {
  if (next_ == 0) advance();  // shows 0%
}

ProgressCount::~ProgressCount() {
  if (!t_muted) erase_progress_line();
}

void ProgressCount::advance() {
  const std::int64_t done = done_ < total_ ? done_ : total_;
  const int percent = static_cast<int>(done * 100 / total_);
  // Console text waiting in standard output goes out first, above the line.
  std::fflush(stdout);
  std::fprintf(g_line.out, "\rterravel: %s %d%%\x1b[K", name_, percent);
  std::fflush(g_line.out);
  g_line.shown = true;
  // The first count that gives the next percentage.
  next_ = percent >= 100 ? kNever : ((percent + 1) * total_ + 99) / 100;
}

StageTimer::StageTimer(const char* name) { start(name); }

StageTimer::~StageTimer() { stop(); }

void StageTimer::next(const char* name) {
  // stop() must come first, as start() overwrites current_ and the start readings.
  stop();
  start(name);
}

namespace {

struct Clocks {
  double wall, user, system;
  std::uint64_t faults;
};

Clocks now() {
  const common::ProcessTimes times = common::process_times();
  const auto wall = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration<double>(wall).count(), times.user, times.system, times.page_faults};
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

void StageTimer::start(const char* name) {
  current_ = StageTime{name};
  // Read after the name is copied, so that the copy is not timed.
  const Clocks c = now();
  wall_ = c.wall;
  user_ = c.user;
  system_ = c.system;
  faults_ = c.faults;
}

void StageTimer::stop() {
  const Clocks c = now();
  current_.wall_seconds = c.wall - wall_;
  current_.user_seconds = c.user - user_;
  current_.system_seconds = c.system - system_;
  current_.page_faults = c.faults - faults_;
  current_.peak_mib = mib(common::peak_memory_bytes());
  stage_times().push_back(current_);
}

std::vector<StageTime>& stage_times() {
  // Made at the first call. Nothing locks the list, so stages must not end on two threads at once.
  static std::vector<StageTime> times;
  return times;
}

std::string stage_time_table(const char* title) {
  int width = 20;
  for (const StageTime& t : stage_times())
    if (static_cast<int>(t.name.size()) > width) width = static_cast<int>(t.name.size());
  std::string text;
  char row[256];
  // Page faults and the peak so far show where the system time goes: the
  // kernel zeroes every page a stage touches first.
  auto add = [&](const char* name, const StageTime& t) {
    std::snprintf(row, sizeof row, "%-*.*s %9.3f %9.3f %9.3f %9llu %9.1f\n", width, 160, name,
                  t.wall_seconds, t.user_seconds, t.system_seconds,
                  static_cast<unsigned long long>(t.page_faults), t.peak_mib);
    text += row;
  };
  std::snprintf(row, sizeof row, "%-*.*s %9s %9s %9s %9s %9s\n", width, 160, title, "wall s",
                "user s", "system s", "faults", "peak MiB");
  text += row;
  StageTime total;
  for (const StageTime& t : stage_times()) {
    add(t.name.c_str(), t);
    total.wall_seconds += t.wall_seconds;
    total.user_seconds += t.user_seconds;
    total.system_seconds += t.system_seconds;
    total.page_faults += t.page_faults;
  }
  // Taken afresh and not summed: each stage's peak already covers the stages before it.
  total.peak_mib = mib(common::peak_memory_bytes());
  add("total", total);
  std::snprintf(row, sizeof row, "peak resident memory: %.1f MiB\n", total.peak_mib);
  text += row;
  return text;
}

QuietConsole::QuietConsole(Reach reach, bool on) : was_quiet_(quiet_console) {
  if (!on) return;
  if (reach == kJobLines) {
    quiet_console = true;
    flag_set_ = true;
  } else {
    saved_output_ = common::terminal::redirect_output(reach == kToStderr);
  }
}

QuietConsole::~QuietConsole() {
  // Put back only if this object set it, so nested objects unwind in reverse order.
  if (flag_set_) quiet_console = was_quiet_;
  // Also called when nothing was redirected, then with the initial -1.
  common::terminal::restore_output(saved_output_);
}

}  // namespace terravel
