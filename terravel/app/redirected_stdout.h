#pragma once

#include "common/terminal.h"

namespace terravel {

// Sends standard output elsewhere for the life of the object: to /dev/null
// (quiet) or to standard error (progress lines that must not mix with a
// report). Does nothing when `on` is false.
class RedirectedStdout {
 public:
  enum Target { kNowhere, kStderr };

  RedirectedStdout(bool on, Target target) {
    if (on) saved_ = common::terminal::redirect_output(target == kStderr);
  }
  ~RedirectedStdout() { common::terminal::restore_output(saved_); }
  RedirectedStdout(const RedirectedStdout&) = delete;
  RedirectedStdout& operator=(const RedirectedStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace terravel
