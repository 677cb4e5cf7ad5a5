// The terminal on POSIX systems: termios for raw mode, poll for waiting, and
// the job-control signals (Ctrl-Z and fg, a resize) for redraw requests.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/terminal.h"

namespace common::terminal {

namespace {

volatile std::sig_atomic_t g_raw = 0;
volatile std::sig_atomic_t g_redraw = 0;
termios g_saved{};
bool g_saved_valid = false;

void restore_on_exit() { leave_raw_mode(); }

void on_continue(int) { g_redraw = 1; }

// Ctrl-Z: the shell gets its terminal back as it was, the process stops, and
// on fg the next key read puts the terminal into raw mode again and asks for a
// redraw.
void on_stop(int) {
  const int saved_errno = errno;
  leave_raw_mode();
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stops here until the shell continues us
  ::sigaction(SIGTSTP, &mine, nullptr);
  g_redraw = 1;
  errno = saved_errno;
}

void install_job_control_handlers() {
  struct sigaction sa {};
  ::sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = on_continue;
  ::sigaction(SIGCONT, &sa, nullptr);
  ::sigaction(SIGWINCH, &sa, nullptr);
}

int fd_of(Stream stream) {
  switch (stream) {
    case Stream::input:
      return STDIN_FILENO;
    case Stream::output:
      return STDOUT_FILENO;
    default:
      return STDERR_FILENO;
  }
}

}  // namespace

bool is_terminal(Stream stream) { return ::isatty(fd_of(stream)); }

void prepare_standard_streams() {}

bool enter_raw_mode() {
  if (g_raw) return true;
  if (!g_saved_valid) {
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
    g_saved_valid = true;
    std::atexit(restore_on_exit);
    install_job_control_handlers();
  }
  termios raw = g_saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_raw = 1;
  return g_raw;
}

void leave_raw_mode() {
  if (g_raw && g_saved_valid) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_raw = 0;
}

// poll() returns early on a signal, so a redraw request is seen at once.
bool wait_for_input(int timeout_ms) {
  for (;;) {
    if (timeout_ms < 0 && g_redraw) return false;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n > 0) return true;
    if (n == 0 || errno != EINTR || timeout_ms >= 0) return false;
  }
}

std::size_t read_input(void* to, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, to, size);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

bool take_redraw_request() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

void write_error_raw(const char* text, std::size_t size) {
  [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text, size);
}

int redirect_output(bool to_error) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int to = to_error ? STDERR_FILENO : ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && to >= 0) ::dup2(to, STDOUT_FILENO);
  if (!to_error && to >= 0) ::close(to);
  return saved;
}

void restore_output(int saved) {
  if (saved < 0) return;
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

}  // namespace common::terminal
