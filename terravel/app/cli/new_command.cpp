// The new command: its words and its entry.
#include <optional>
#include <string>

#include "app/cli/commands.h"
#include "app/tools/new_world.h"
#include "common/platform.h"

namespace terravel::cli {

namespace {

// Reads the words in any order and returns the work as a function, so a usage error is thrown
// before anything is made.
Run parse_new(const Args& args) {
  ArgReader in("new", args);
  std::optional<std::string> folder;
  std::optional<WorldSize> size;
  while (!in.done()) {
    if (in.option("--size")) {
      // A repeated --size replaces the earlier one.
      size = in.size();
      continue;
    }
    // One folder only: in "new a b" the word a is stored and b is rejected.
    if (!in.plain() || folder) in.reject();
    folder = in.word();
  }
  // An empty argument counts as no folder, just like a missing one.
  if (!folder || folder->empty()) throw UsageError("give the folder of the new world", "new");
  // The path is converted now and captured by value, because the locals are gone when the function
  // runs. Without --size the optional stays empty and run_new_world gets it that way.
  return
      [folder = common::utf8_path(*folder), size](Session&) { return run_new_world(folder, size); };
}

}  // namespace

// The defaults quoted in these texts are not set here, so a change to them has to be repeated in
// the words below.
Command new_command() {
  return {"new",
          "make a new world to paint: the example tables, blank canvases, settings, compiled once",
          "usage: terravel new DIR [--size W H]\n"
          "\n"
          "Makes the folder DIR (it may exist if it is empty) and writes a new world into it:\n"
          "config.dat and the rule tables of the example world, an add-file without patches,\n"
          "bmp/karte.bmp all deep sea and bmp/mapz.bmp grey 128 (no change of altitude) at the\n"
          "map's size, the settings file terravel-settings.txt (local draws, seed 2718,\n"
          "factor 1000, statics files and bmp/mapz_xxl.bmp) and palette.gpl with the colours\n"
          "the tables name. Then it compiles the world once with those settings. Paint\n"
          "bmp/karte.bmp with the palette's colours and run 'terravel watch' in DIR.\n"
          "\n",
          false,
          parse_new,
          {{"--size", "", "W H", kNoOperands,
            "the world's width and height in cells, multiples of 8 from 8 to\n"
            "32760 (default 6144 x 4096): the canvases' size, and a line of\n"
            "the settings file",
            "the world's width and height in cells"}},
          kFolderOperands};
}

}  // namespace terravel::cli
