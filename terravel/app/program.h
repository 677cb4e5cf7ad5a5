#pragma once

#include <string>

namespace terravel {

class FatalError;

// A fault of the common error path as the command line reports it:
// "terravel: error: FILE: CAUSE" on standard error.
void print_command_line_error(const FatalError& e);
// The same without its "terravel: error: ": "FILE: CAUSE".
std::string command_line_error_text(const FatalError& e);

// The whole program: the menu when started without arguments, else the command
// line. Returns the process exit status.
int run_program(int argc, char** argv);

}  // namespace terravel
