// The new command: its words and its entry.
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/new_world.h"
#include "common/platform.h"

namespace terravel::cli {

namespace {

// Takes one plain word as the folder. The returned closure does the work later, so the words are
// checked before a world is made.
Run parse_new(const Args& args) {
  ArgReader in("new", args);
  std::optional<std::string> folder;
  while (!in.done()) {
    // A word that is not plain, or a second one once the folder is set, goes to reject().
    if (!in.plain() || folder) in.reject();
    folder = in.word();
  }
  // An empty word counts as none: `terravel new ""` ends in the same usage error as `terravel
  // new`.
  if (!folder || folder->empty()) throw UsageError("give the folder of the new world", "new");
  // The path is captured by value, as the closure outlives `folder`.
  return [folder = common::utf8_path(*folder)](Session&) { return run_new_world(folder); };
}

}  // namespace

Command new_command() {
  return {"new",
          "make a new world to paint: the example tables, blank canvases, settings, compiled once",
          "usage: terravel new DIR\n"
          "\n"
          "Makes the folder DIR (it may exist if it is empty) and writes a new world into it:\n"
          "config.dat and the rule tables of the example world, an add-file without patches,\n"
          "bmp/karte.bmp all deep sea and bmp/mapz.bmp grey 128 (no change of altitude) at the\n"
          "map's size, the settings file terravel-settings.txt (local draws, seed 2718,\n"
          "factor 1000, statics files and bmp/mapz_xxl.bmp) and palette.gpl with the colours\n"
          "the tables name. Then it compiles the world once with those settings. Paint\n"
          "bmp/karte.bmp with the palette's colours and run 'terravel watch' in DIR.\n",
          false,
          parse_new,
          {},
          kFolderOperands};
}

}  // namespace terravel::cli
