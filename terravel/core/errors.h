#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace terravel {

// Exit statuses of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitEscape = 1;
inline constexpr int kExitFindings = 1;  // check or compile --strict found a mistake
inline constexpr int kExitTrouble = 2;   // jobs ran, but an output or input failed
inline constexpr int kExitErrorPath = -1;

// A condition that ends the process through the common error path: the message
// goes to standard output, two characters are read from standard input, and the
// process ends with status -1. Thrown so that open output files are discarded
// on the way out.
class FatalError : public std::runtime_error {
 public:
  // `path` is the file as the user would type it ("" when the console text
  // names it well enough).
  explicit FatalError(const std::string& console_text, std::string path = {})
      : std::runtime_error(console_text), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The error path's "\nError: Can't open NAME." for a file that cannot be opened,
// and the same thrown as a FatalError (about `path`, NAME when empty).
std::string cannot_open_text(std::string_view name);
[[noreturn]] void fail_cannot_open(std::string_view name, std::string_view path = {});

// What the console text of an error says of its file, as a command-line
// message: "\nError: Can't open NAME." is "cannot be opened",
// "\nError: NAME is not ..." is "is not ...".
std::string error_cause(std::string_view console_text, std::string_view name);

// Where the errors of a job go. The menu prints its console text on standard
// output; the command line prints "terravel: error: FILE: MESSAGE" on
// standard error instead (set once, before the jobs run).
void set_errors_on_stderr(bool on);
bool errors_on_stderr();

// "terravel: error: FILE: CAUSE" on standard error.
void print_error(std::string_view file, std::string_view cause);
// An error a job meets and goes on from: its console text on standard output
// in the menu, print_error on the command line.
void job_error(const std::string& console_text, std::string_view file, std::string_view name);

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
