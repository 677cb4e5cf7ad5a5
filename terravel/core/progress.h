#pragma once

#include <cstdio>

namespace terravel {

// The separator line between the phases of a job.
inline constexpr const char* kSeparator = "---------------------------------------\n";

// Console text of the jobs: written to standard output at once, so that it
// keeps its place among prompts and messages on standard error.
inline void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace terravel
