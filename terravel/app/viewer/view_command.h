#pragma once

#include "app/cli/command_line.h"

namespace terravel::viewer {

// `terravel view`: reads the world in the current folder, serves its page
// until the process is interrupted. Returns the exit status.
int run_view(const cli::ViewOptions& options);

// Hands run_view to the command line (the program calls it once at start).
inline void install_view_command() { cli::set_view_runner(run_view); }

}  // namespace terravel::viewer
