/*
 * Hands the program's arguments to run_program as an argv-style array and exits with its result.
 */
#include <string>
#include <vector>

#include "app/cli/program.h"
#include "common/platform.h"
#include "common/terminal.h"
#ifdef TERRAVEL_HAVE_VIEWER
#include "app/viewer/view_command.h"
#endif

int main(int argc, char** argv) {
  common::terminal::prepare_standard_streams();
#ifdef TERRAVEL_HAVE_VIEWER
  terravel::viewer::install_view_command();
#endif
  std::vector<std::string> args = common::program_arguments(argc, argv);
  std::vector<char*> words;
  // These pointers lead into the strings of args, which must outlive the run.
  for (std::string& a : args) words.push_back(a.data());
  // Ends the array as argv itself ends.
  words.push_back(nullptr);
  return terravel::run_program(argc, words.data());
}
