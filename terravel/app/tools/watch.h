#pragma once

// terravel watch: keeps the world in the current folder compiled while its
// inputs are edited.

#include <cstdint>
#include <optional>
#include <string>

#include "app/compile/incremental.h"
#include "app/world/world_settings.h"

namespace terravel {

struct WatchOptions {
  bool once = false;    // one incremental compile if anything changed, then end
  bool extract = true;  // write bmp/karte_xxl.bmp after each rebuild
  // The command line's --seed, --factor, --statics, --mapz-bmp and --strict:
  // over the world's settings file, read again before each rebuild.
  WorldSettings asked;
  // How long the inputs must stay quiet before a rebuild while a writer may
  // still be at work: it may save a file in several steps. Once every writer
  // has closed its file, a short quiet is enough.
  int settle_ms = 300;
};

// What runs beside the watch (`terravel view --watch` shows each rebuilt
// world). Its calls come from the watch's thread, between the rebuilds.
class WatchObserver {
 public:
  virtual ~WatchObserver() = default;
  // After the first compile, or after finding that none was needed (its line
  // printed); false ends the watch with exit status 2.
  virtual bool started(const IncrementalResult& first) = 0;
  // Before each later rebuild, which takes the process's console and its sink
  // of findings for itself: whatever uses them must have finished.
  virtual void rebuilding() {}
  // After a rebuild that wrote the world's files (its line printed).
  virtual void rebuilt(const IncrementalResult& result) = 0;
  // After a rebuild that could not write the world (the first compile's too,
  // after started()): its fault, as the line on standard error says it
  // ("FILE: CAUSE" where a file stopped it).
  virtual void rebuild_failed(const std::string& fault) { (void)fault; }
  // After every rebuild, whether it wrote the world or not (after rebuilt()).
  virtual void rebuild_ended() {}
};

// Compiles once if needed (no state file, one the incremental compile cannot
// go on from, other settings, or changed inputs), then rebuilds after every
// change of the bitmaps, the rule tables, config.dat, the settings file or
// the add-file until interrupted. One line per rebuild, with the time of day
// and the count of warnings: on standard output when the world was written
// or nothing changed, on standard error when the rebuild failed (the world
// kept as it was, tried again at the next change). Returns the exit status
// (--once, a folder that is not a world's, or the observer ending it).
int run_watch(const WatchOptions& options, WatchObserver* observer = nullptr);

}  // namespace terravel
