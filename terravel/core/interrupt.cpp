#include "core/interrupt.h"

#include "common/platform.h"
#include "core/console.h"
#include "core/progress.h"

namespace terravel::interrupt {

namespace {

// terravel's last step on an interrupt, after its temporary files are gone.
void on_interrupt() {
  erase_progress_line_on_signal();
  console::restore_terminal();
}

}  // namespace

void install() {
  common::set_interrupt_step(on_interrupt);
  common::install_interrupt_cleanup();
}

}  // namespace terravel::interrupt
