// The view command's words and entry. The viewer itself (viewer/) is linked
// only into the program and hands its entry in with set_view_runner; the words
// stay here so that every build, the man page and the completions know them.
#include <cstdio>

#include "app/cli/commands.h"
#include "core/errors.h"

namespace terravel::cli {

namespace {

// Null until set_view_runner is called. It is read when the command runs, not when its words are
// parsed, so the runner may be set at any time before the run.
ViewRunner view_runner = nullptr;

// Gathers the viewer's options and the compile settings, checks that they fit together and returns
// the function that starts the viewer.
Run parse_view(const Args& args) {
  ArgReader in("view", args);
  ViewOptions options;
  while (!in.done()) {
    if (in.option("--port")) {
      // The range of TCP port numbers, with 0 asking for a free one.
      options.port = in.number(0, 65535);
    } else if (in.option("--bind")) {
      options.bind = in.word();
      // An argument can be present and still empty, as in --bind "", so emptiness is tested apart
      // from a missing word.
      if (options.bind.empty()) throw UsageError("option '--bind' needs an address", "view");
    } else if (in.option("--against")) {
      options.against = in.word();
      if (options.against.empty()) throw UsageError("option '--against' needs a folder", "view");
    } else if (in.flag("--watch")) {
      options.watch = true;
    } else if (settings_option(in, options.settings)) {
    } else if (!in.flag("--open")) {
      // Reached when no branch took the argument and it is not --open either. The empty branch
      // above needs no body because settings_option has already stored its value.
      in.reject();
    } else {
      // The condition above matched --open, so only the choice is left to record.
      options.open = true;
    }
  }
  // Tested after the loop, so that --watch may stand before or after the settings: "--seed 5
  // --watch" is accepted, "--seed 5" alone is not. Settings count as given when they differ from a
  // default WorldSettings.
  if (!(options.settings == WorldSettings{}) && !options.watch)
    throw UsageError(
        "options --seed, --factor, --statics, --mapz-bmp and --strict go with '--watch': "
        "without it the viewer compiles nothing",
        "view");
  return [options](Session&) {
    if (view_runner) return view_runner(options);
    // Flushed first, so that output already printed comes before the error where both streams
    // share a terminal.
    std::fflush(stdout);
    std::fputs("terravel: error: view is not available in this build (it has no viewer)\n", stderr);
    return kExitTrouble;
  };
}

}  // namespace

// The five settings taken through settings_option have rows of their own, marked HelpLine::untold,
// and the --watch row names them in its text. A new setting needs its row, a place in the usage
// and --watch texts, and a mention in the error that parse_view throws.
Command view_command() {
  return {
      "view",
      "show the compiled world in a browser: a zoomable map with layers",
      "usage: terravel view [--port N] [--open] [--bind ADDR] [--against DIR]\n"
      "                     [--watch [--seed S] [--factor F] [--statics MODE] [--mapz-bmp]\n"
      "                     [--strict]]\n"
      "\n"
      "Reads the compiled world (the map file and statics config.dat names, bmp/karte.bmp\n"
      "and the colour tables), starts a small web server and prints its address. The page\n"
      "shows the world shaded by its altitudes, the painted karte.bmp, the altitudes, the\n"
      "item density, the changes against another world and check's findings; a click on\n"
      "a cell shows what it holds. Ctrl-C ends it.\n"
      "\n",
      false,
      parse_view,
      {{"--port", "", "N", kNoOperands, "the port (default 7310; 0: a free one)"},
       {"--open", "", "", kNoOperands, "open the page in the default browser"},
       {"--bind", "", "ADDR", kNoOperands,
        "listen on ADDR instead of 127.0.0.1 (0.0.0.0: every address);\n"
        "anyone who reaches it sees the world",
        "listen on ADDR instead of 127.0.0.1"},
       {"--against", "", "DIR", kFolderOperands,
        "show what changed from the world in DIR to this one"},
       {"--watch", "", "", kNoOperands,
        "keep the world compiled as watch does, and after each rebuild\n"
        "refresh the tiles of the page that changed, keeping its view;\n"
        "--seed, --factor, --statics, --mapz-bmp and --strict as for watch",
        "rebuild after each save and refresh the page"},
       {"--seed", "", "S", kNoOperands, "with --watch: the random seed", nullptr, HelpLine::untold},
       {"--factor", "", "F", kNoOperands, "with --watch: the factor for item probabilities",
        nullptr, HelpLine::untold},
       {"--statics", "", "MODE", "1 2 3", "with --watch: the statics mode", nullptr,
        HelpLine::untold},
       {"--mapz-bmp", "", "", kNoOperands, "with --watch: also write bmp/mapz_xxl.bmp", nullptr,
        HelpLine::untold},
       {"--strict", "", "", kNoOperands, "with --watch: keep the last good world on a mistake",
        nullptr, HelpLine::untold}},
      kNoOperands};
}

// The last call wins, and a null runner brings back the error message and kExitTrouble.
void set_view_runner(ViewRunner runner) { view_runner = runner; }

}  // namespace terravel::cli
