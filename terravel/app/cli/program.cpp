#include "app/cli/program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/cli/command_line.h"
#include "app/cli/menu.h"
#include "app/world/command_error.h"
#include "app/world/world_settings.h"
#include "core/console.h"
#include "core/errors.h"
#include "core/world.h"
#include "output/safe_file.h"
#include "stages/bitmaps.h"

namespace terravel {

int run_program(int argc, char** argv) {
  const bool menu = argc <= 1;
  int status = kExitOk;
  try {
    if (menu) {
      auto world = make_world(settings_world_size());
      status = run_menu(*world);
    } else {
      status = cli::run_command_line(argc, argv);
    }
  } catch (const FatalError& e) {
    if (menu) {
      std::fputs(e.what(), stdout);
      std::fflush(stdout);
      if (console::input_is_terminal())
        std::fputs("\nterravel: press Return to end the program\n", stderr);
      // The user presses Return; an input that has ended does not keep us waiting.
      if (console::read_char() >= 0) console::read_char();
    } else {
      // The command line waits for nobody, and its errors go to standard error.
      print_command_line_error(e);
    }
    status = kExitErrorPath;
    // A picture that is there but cannot be read is a failed input, like a
    // failed output: on the command line, status 2.
    if (const auto* bitmap = dynamic_cast<const BitmapFileError*>(&e); bitmap && !menu)
      if (bitmap->refused()) status = kExitTrouble;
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
