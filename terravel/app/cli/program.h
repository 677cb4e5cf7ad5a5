#pragma once

namespace terravel {

// The whole program: the menu when started without arguments, else the command
// line. Returns the process exit status.
int run_program(int argc, char** argv);

}  // namespace terravel
