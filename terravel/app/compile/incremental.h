#pragma once

// compile --incremental: compiles the world again with the settings its state
// file keeps, when an input changed since, and writes it.

#include <cstdint>
#include <optional>
#include <string>

#include "app/compile/world_state.h"
#include "app/world/world_settings.h"
#include "core/world.h"

namespace terravel {

// The settings asked for beside --incremental (the world's settings file
// under the command line's flags). Where one differs from the state file, the
// world is compiled whole with the settings asked for; the draw mode is
// always local.
struct IncrementalFlags {
  WorldSettings settings;
  bool wait_for_lock = false;
  // The extractions that follow in the same call (CompileAnswers has the same).
  bool extract_karte_after = false;
  bool extract_mapz_after = false;
};

// What an incremental compile did.
struct IncrementalResult {
  enum class Outcome {
    up_to_date,  // nothing changed: nothing is written
    compiled,    // the world's files were written
    failed,      // the compile ran and wrote nothing
  };
  Outcome outcome = Outcome::failed;
  std::string message;  // the line for standard error
  std::string changes;  // InputChanges::summary()
  // Why the whole world was compiled with local draws instead of going on from
  // its state ("the world was made with sequential draws"); empty otherwise.
  std::string restart;
  std::int64_t cells = 0;  // the cells the stages ran over
  // The rectangle of cells whose bytes in the world's files may have changed
  // (empty: none); absent: the whole map.
  std::optional<Rect> written;
  // The answers it compiled with (when it got as far), for the extractions
  // that follow.
  std::optional<CompileAnswers> answers;
};

// Runs the incremental compile in the current folder: a changed table or config.dat
// compiles the whole world; changed blocks of the bitmaps and of the add-file's
// patches compile a window about them (see app/compile/edit_reach.h) and write the cells
// that can differ. Without a state to go on from (none, one of sequential
// draws or of a region update, or one made with other settings than `flags`
// asks for) it compiles the whole world with local draws. The caller prints
// `message`. A rule
// table or a bitmap the compile cannot use throws FatalError, as the compile
// job does.
IncrementalResult run_incremental_compile(World& world, const IncrementalFlags& flags);

}  // namespace terravel
