#pragma once

// How the command line reports a fault of the common error path. Below the
// command line and the commands (watch, view) that report a failed rebuild
// the same way; it uses only the error types.

#include <string>

namespace terravel {

class FatalError;

// "terravel: error: FILE: CAUSE" on standard error.
void print_command_line_error(const FatalError& e);
// The same without its "terravel: error: ": "FILE: CAUSE".
std::string command_line_error_text(const FatalError& e);

}  // namespace terravel
