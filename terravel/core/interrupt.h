#pragma once

namespace terravel::interrupt {

// An interrupt (SIGINT, SIGTERM, SIGHUP) removes every temporary file of the
// outputs being written (common::remove_on_interrupt), erases the progress
// line, puts the terminal back as it was and ends the process with the
// signal, so the shell sees the usual status of an interrupted program.

// Installs the handling; safe to call more than once.
void install();

}  // namespace terravel::interrupt
