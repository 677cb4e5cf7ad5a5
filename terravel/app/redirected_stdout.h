#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace terravel {

// Sends standard output elsewhere for the life of the object: to /dev/null
// (quiet) or to standard error (progress lines that must not mix with a
// report). Does nothing when `on` is false.
class RedirectedStdout {
 public:
  enum Target { kNowhere, kStderr };

  RedirectedStdout(bool on, Target target) {
    if (!on) return;
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int to = target == kStderr ? STDERR_FILENO : ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && to >= 0) ::dup2(to, STDOUT_FILENO);
    if (target == kNowhere && to >= 0) ::close(to);
  }
  ~RedirectedStdout() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  RedirectedStdout(const RedirectedStdout&) = delete;
  RedirectedStdout& operator=(const RedirectedStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace terravel
