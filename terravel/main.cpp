#include <string>
#include <vector>

#include "app/program.h"
#include "common/platform.h"
#include "common/terminal.h"

int main(int argc, char** argv) {
  common::terminal::prepare_standard_streams();
  std::vector<std::string> args = common::program_arguments(argc, argv);
  std::vector<char*> words;
  for (std::string& a : args) words.push_back(a.data());
  words.push_back(nullptr);
  return terravel::run_program(argc, words.data());
}
