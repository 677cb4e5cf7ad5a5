// tupfex's command line; standard library only, so that `tupfex FILE` needs no
// window toolkit. The window lies behind window.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "clean_job.h"
#include "common/platform.h"
#include "common/terminal.h"
#include "usage.h"
#include "version_info.h"
#include "window.h"

namespace {

// Pads the names to at least 16 characters and leaves at least two spaces before the text: names
// 10 long are filled up to 16, names 20 long to 22.
std::string Usage() {
  std::string text = std::string("Usage: ") + tupfex::kSynopsis + "\n" + tupfex::kAbout + "\n\n";
  for (const tupfex::OptionHelp& option : tupfex::kOptions) {
    std::string names = std::string("  ") + option.names;
    if (*option.value) names += std::string(" ") + option.value;
    names.resize(std::max<std::size_t>(names.size() + 2, 16), ' ');
    text += names + option.text + "\n";
  }
  return text;
}

// The words of the command line; `status` >= 0 ends the program with it.
struct Arguments {
  // Both pointers point into the argv given to ReadArguments, so its strings must outlive this
  // struct.
  const char* input = nullptr;
  const char* output = nullptr;
  int status = -1;
};

// Returns the exit status 2, so a caller can print and set the status in one step; a failed
// cleaning ends with 1 instead.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "tupfex: %s (see 'tupfex --help')\n", message.c_str());
  return 2;
}

// Stops at the first word that sets a status: `--help --bad` prints the help and gives 0, `--bad
// --help` gives 2.
Arguments ReadArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc && args.status < 0; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      std::fputs(Usage().c_str(), stdout);
      args.status = 0;
    } else if (word == "--version") {
      std::fputs("tupfex version " TERRAVEL_VERSION_TEXT "\n", stdout);
      args.status = 0;
    } else if (word == "-o") {
      // An empty name is refused because an empty output path means the default one to
      // CleanBitmapFile. The next word is taken as it is, even with a leading dash, and a later -o
      // replaces an earlier one.
      if (i + 1 >= argc || !*argv[i + 1])
        args.status = UsageError("option '-o' needs a file name");
      else
        args.output = argv[++i];
    } else if (word.starts_with('-') && word.size() > 1) {
      // A lone "-" is not an option and is taken as the file name.
      args.status = UsageError("unknown option '" + std::string(word) + "'");
    } else if (args.input) {
      args.status = UsageError("one bitmap at a time, not '" + std::string(word) + "' too");
    } else {
      args.input = argv[i];
    }
  }
  // Checked after the loop, since -o may come before FILE, and only if no status is set, so one
  // run prints one message.
  if (args.status < 0 && args.output && !args.input)
    args.status = UsageError("option '-o' goes with a FILE to clean");
  return args;
}

// Cleaning from a script: no window, so no display is needed.
int CleanFromCommandLine(int argc, char** argv, const Arguments& args) {
  try {
    const tupfex::CleanResult result = tupfex::CleanBitmapFile(
        args.input, {}, args.output ? std::filesystem::path(args.output) : std::filesystem::path());
    if (!result.note.empty()) std::fprintf(stderr, "tupfex: %s\n", result.note.c_str());
    std::printf("%s\n", tupfex::CountText(argc, argv, result.repainted).c_str());
    std::fflush(stdout);
    // Where the cleaned bitmap went, whole, on a line of its own (standard error: the
    // count above is the line scripts read).
    std::fprintf(stderr, "%s\n", common::path_utf8(tupfex::WholePath(result.output)).c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tupfex: %s\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  common::terminal::prepare_standard_streams();
  std::vector<std::string> words = common::program_arguments(argc, argv);
  // The pointers refer to the strings in `words`, which must stay unchanged from here on. The null
  // at the end keeps the rule that argv[argc] is null.
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  argv = pointers.data();

  const Arguments args = ReadArguments(argc, argv);
  if (args.status >= 0) return args.status;
  if (args.input) return CleanFromCommandLine(argc, argv, args);
  return tupfex::RunWindow(argc, argv);
}
