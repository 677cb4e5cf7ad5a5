#pragma once

#include <signal.h>

#include <string>

namespace terravel::interrupt {

// An interrupt (SIGINT, SIGTERM, SIGHUP) removes every file registered here,
// puts the terminal back as it was and ends the process with the signal, so
// the shell sees the usual status of an interrupted program.

// Installs the handlers; safe to call more than once.
void install();

// Registers a file to remove on an interrupt; returns a slot for forget(), or
// -1 when it could not be registered (a path longer than the system allows).
int remove_on_interrupt(const std::string& path);
void forget(int slot);

// Holds the interrupt signals back for its life: a signal that arrives in the
// meantime takes effect when the object goes out of scope. Used around steps
// that must finish whole, such as replacing the files of a set.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

}  // namespace terravel::interrupt
