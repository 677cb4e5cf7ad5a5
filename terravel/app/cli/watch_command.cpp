// The watch command: its words and its entry.
#include "app/cli/commands.h"
#include "app/tools/watch.h"

namespace terravel::cli {

namespace {

// Turns the words after watch into WatchOptions and hands back a function that starts the watching
// later, so a bad word throws before anything is compiled.
Run parse_watch(const Args& args) {
  ArgReader in("watch", args);
  WatchOptions options;
  // Each pass has to consume a word or throw. A branch that did neither would leave the reader on
  // the same word and loop for ever.
  while (!in.done()) {
    // The two options of watch itself are tried first; settings_option() then takes the ones
    // shared with compile and view --watch.
    if (in.flag("--once")) {
      options.once = true;
    } else if (in.flag("--no-extract")) {
      options.extract = false;
    } else if (!settings_option(in, options.asked)) {
      // Reached once settings_option() has returned false, which leaves the word unread, so the
      // message can still quote it.
      in.reject();
    }
  }
  // The options are captured by value because the local is gone when the function runs. The
  // session goes unused: a --quiet before the command does not reach run_watch() from here.
  return [options](Session&) { return run_watch(options); };
}

}  // namespace

// The fields are filled by position: name, summary, usage text, whether it combines with other
// commands, parser, options, operands. With false there, dispatch() gives watch every word that
// follows it. parse_watch() does not consult the option list; a word is accepted only by a branch
// there or in settings_option().
Command watch_command() {
  return {"watch",
          "keep the world compiled while its bitmaps, tables and add-file are edited",
          "usage: terravel watch [--once] [--no-extract] [--seed S] [--factor F]\n"
          "                      [--statics MODE] [--mapz-bmp] [--size W H] [--strict]\n"
          "\n"
          "Says which folder and files it watches, compiles the world once if needed (no\n"
          "state file .terravel-made yet, one of sequential draws or a region update, other\n"
          "settings than the state's: a full compile with --draws local, said in one line;\n"
          "or inputs changed since), then waits for changes of bmp/karte.bmp, bmp/mapz.bmp,\n"
          "config.dat, terravel-settings.txt, the rule tables and addfiles/addfile.dat,\n"
          "folders replaced or created and the targets of links included. When the writer\n"
          "has finished, it runs compile --incremental and writes bmp/karte_xxl.bmp, and\n"
          "prints one line with the time of day: 'rebuilt:' with what changed, the cells\n"
          "recompiled, the time from the save to the files written and the count of\n"
          "warnings, or 'unchanged:' when the save left the world as compiled. A rebuild\n"
          "that fails (a bitmap or table that cannot be used, the extraction) is reported\n"
          "on standard error and tried again at the next change; the world stays as it\n"
          "was. Another compile of the world is waited for. A folder without config.dat\n"
          "ends with status 2. Ctrl-C ends it.\n"
          "\n",
          false,
          parse_watch,
          {{"--once", "", "", kNoOperands, "compile once if anything changed, then end"},
           {"--no-extract", "", "", kNoOperands, "do not write bmp/karte_xxl.bmp"},
           {"--seed", "", "S", kNoOperands, "the random seed", nullptr, HelpLine::with_next},
           {"--factor", "", "F", kNoOperands, "the factor for item probabilities", nullptr,
            HelpLine::with_next},
           {"--statics", "", "MODE", "1 2 3", "1 statics files, 2 statics.wsc, 3 static items only",
            nullptr, HelpLine::with_next},
           {"--mapz-bmp", "", "", kNoOperands, "also write bmp/mapz_xxl.bmp", nullptr,
            HelpLine::with_next},
           {"--size", "", "W H", kNoOperands,
            "as for compile, over the world's settings file; settings other\n"
            "than the world was made with are a full compile",
            "the world's width and height in cells"},
           {"--strict", "", "", kNoOperands,
            "check before each rebuild; on an error or a warning print the\n"
            "findings and keep the last good world",
            "keep the last good world when the check finds a mistake"}},
          kNoOperands};
}

}  // namespace terravel::cli
