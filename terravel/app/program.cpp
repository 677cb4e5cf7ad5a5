/*
 * Runs the menu or the command line and turns the errors that reach the top into exit statuses.
 * Without arguments it makes the World itself and hands it to the menu. A normal return and the
 * caught errors end at the same last steps: flush, report unwritten outputs, restore the terminal.
 */
#include "app/program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "app/command_line.h"
#include "app/menu.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/world.h"
#include "output/safe_file.h"

namespace terravel {

int run_program(int argc, char** argv) {
  const bool menu = argc <= 1;
  int status = kExitOk;
  try {
    if (menu) {
      // Made inside the try, so that a failed allocation of the grids ends in the bad_alloc
      // handler below.
      auto world = std::make_unique<World>();
      status = run_menu(*world);
    } else {
      status = cli::run_command_line(argc, argv);
    }
  } catch (const FatalError& e) {
    std::fputs(e.what(), stdout);
    if (menu) {
      std::fflush(stdout);
      if (console::input_is_terminal())
        std::fputs("\nterravel: press Return to end the program\n", stderr);
      // The user presses Return; an input that has ended does not keep us waiting.
      if (console::read_char() >= 0) console::read_char();
    } else {
      std::fputc('\n', stdout);  // the command line waits for nobody
    }
    status = kExitErrorPath;
  } catch (const InputEnded& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nterravel: %s; stopping.\n", e.what());
    status = kExitTrouble;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("\nterravel: not enough memory for the world grids.\n", stderr);
    status = kExitTrouble;
  }
  std::fflush(stdout);
  report_unwritten_outputs();
  console::restore_terminal();
  return status;
}

}  // namespace terravel
