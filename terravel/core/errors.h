#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace terravel {

// Exit statuses of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitEscape = 1;
inline constexpr int kExitTrouble = 2;  // jobs ran, but an output or input failed
inline constexpr int kExitErrorPath = -1;

// A condition that ends the process through the common error path: the message
// goes to standard output, two characters are read from standard input, and the
// process ends with status -1. Thrown so that open output files are discarded
// on the way out.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& console_text) : std::runtime_error(console_text) {}
};

// The error path's "\nError: Can't open NAME." for a file that cannot be opened,
// and the same thrown as a FatalError.
std::string cannot_open_text(std::string_view name);
[[noreturn]] void fail_cannot_open(std::string_view name);

// Remembers that something went wrong that did not stop the run (a failed write,
// a missing map file); the process then ends with kExitTrouble instead of 0.
void note_trouble();
bool had_trouble();
void reset_trouble();  // for tests

// Writes "terravel: TEXT" and a line break to standard error.
void warn(std::string_view text);

}  // namespace terravel

namespace terravel {

// Standard input ended while the program was waiting for a key or an answer.
class InputEnded : public std::runtime_error {
 public:
  explicit InputEnded(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace terravel
