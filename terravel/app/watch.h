#pragma once

// terravel watch: keeps the world in the current folder compiled while its
// inputs are edited.

#include <cstdint>
#include <optional>

namespace terravel {

struct WatchOptions {
  bool once = false;                  // one incremental compile if anything changed, then end
  bool extract = true;                // write bmp/karte_xxl.bmp after each rebuild
  std::optional<std::uint32_t> seed;  // for the first compile of a world without a state
  // How long the inputs must stay quiet before a rebuild: a writer may save a
  // file in several steps.
  int settle_ms = 300;
};

// Compiles once if needed (no state file, or changed inputs), then rebuilds
// after every change of the bitmaps, the rule tables, config.dat or the
// add-file until interrupted. One line per rebuild on standard output; faults
// on standard error, the world kept as it was. Returns the exit status
// (--once, or a world made with sequential draws).
int run_watch(const WatchOptions& options);

}  // namespace terravel
