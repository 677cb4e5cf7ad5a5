// The menu on a real terminal (a pseudo-terminal): Ctrl-Z and fg, a resize, and
// the error path's hint. A small "shell" process runs terravel as its
// foreground job, so the terminal's job control works as it does for a user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "test_support.h"

namespace terravel {
namespace {

constexpr const char* kMenuTitle = "-Mainmenu Terravel-";

// Counts the places where `needle` occurs in `text`.
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

class Terminal {
 public:
  // Starts terravel in `dir` on a new pseudo-terminal, under a shell-like
  // parent that reports on the terminal when its job stops ("[stopped,
  // canonical=1]"), continues it as fg does, and ends with its status.
  explicit Terminal(const std::filesystem::path& dir) {
    winsize size{24, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) shell(dir);
  }
  ~Terminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Waits for the menu, then a moment more: the terminal goes into raw mode
  // only once the menu is drawn and the first key is awaited.
  bool wait_for_menu() {
    const bool shown = wait_for(kMenuTitle);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return shown;
  }

  // Reads the screen until `needle` has appeared `times` times in all, or a
  // few seconds pass. Returns whether it did.
  bool wait_for(const std::string& needle, int times = 1,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (count(screen_, needle) < times) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      screen_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void resize(unsigned short rows, unsigned short cols) {
    winsize size{rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // The exit status of terravel, as its shell saw it; -1 when it does not end
  // within a few seconds. Once the shell has closed the terminal, reading it
  // fails at once: the wait is measured in time, not in reads.
  int status() {
    int st = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (!wait_for("\n[never]", 1, std::chrono::milliseconds(10)))  // keep the screen drained
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
    }
    return -1;
  }
  const std::string& screen() const { return screen_; }

 private:
  [[noreturn]] static void shell(const std::filesystem::path& dir) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      ::execl(TERRAVEL_BINARY, "terravel", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
      int st = 0;
      if (::waitpid(job, &st, WUNTRACED) < 0) ::_exit(122);
      if (WIFSTOPPED(st)) {
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        const std::string report =
            std::string("\r\n[stopped, canonical=") + ((t.c_lflag & ICANON) ? "1" : "0") + "]\r\n";
        if (::write(STDOUT_FILENO, report.data(), report.size()) < 0) ::_exit(123);
        ::tcsetpgrp(STDIN_FILENO, job);  // fg
        ::kill(-job, SIGCONT);
        continue;
      }
      if (WIFSIGNALED(st)) {
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        const std::string report = "\r\n[signal " + std::to_string(WTERMSIG(st)) +
                                   ", canonical=" + ((t.c_lflag & ICANON) ? "1" : "0") + "]\r\n";
        if (::write(STDOUT_FILENO, report.data(), report.size()) < 0) ::_exit(123);
        ::_exit(128 + WTERMSIG(st));
      }
      ::_exit(WEXITSTATUS(st));
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
};

TEST(Terminal, CtrlZAndFgAndAResizeRedrawTheMenuInRawMode) {
  testing::TempDir dir;
  Terminal term(dir.path());
  ASSERT_TRUE(term.wait_for_menu());

  // Ctrl-Z: the terminal is back in line mode while the job is stopped; fg
  // draws the menu again and keys work without Return once more.
  term.type("\x1a");
  ASSERT_TRUE(term.wait_for("[stopped, canonical=1]")) << term.screen();
  ASSERT_TRUE(term.wait_for(kMenuTitle, 2)) << term.screen();
  // The ticked row is the end of the redraw: waiting for the title alone may
  // catch the screen before the rows have come.
  term.type(" ");
  EXPECT_TRUE(term.wait_for("[x]")) << "Space ticks the row at once, in raw mode";

  // A resize draws the menu again.
  term.resize(30, 100);
  ASSERT_TRUE(term.wait_for(kMenuTitle, 4)) << term.screen();

  term.type("\x1b");
  EXPECT_EQ(term.status(), 1);
}

TEST(Terminal, CtrlCPutsTheTerminalBackAndEndsWithTheSignal) {
  testing::TempDir dir;
  Terminal term(dir.path());
  ASSERT_TRUE(term.wait_for_menu());
  term.type("\x03");
  EXPECT_TRUE(term.wait_for("[signal 2, canonical=1]")) << term.screen();
  EXPECT_EQ(term.status(), 128 + SIGINT);
}

TEST(Terminal, TheErrorPathSaysThatAKeyEndsTheProgram) {
  testing::TempDir dir;  // no config.dat
  Terminal term(dir.path());
  ASSERT_TRUE(term.wait_for_menu());
  term.type(" \r");
  ASSERT_TRUE(term.wait_for("Write Statics?"));
  term.type("1\r0\r0\r");
  ASSERT_TRUE(term.wait_for("press Return to end the program")) << term.screen();
  term.type("\r");
  EXPECT_EQ(term.status(), 255);
}

}  // namespace
}  // namespace terravel
