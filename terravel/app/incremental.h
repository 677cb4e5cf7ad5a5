#pragma once

// compile --incremental: compiles the world again with the settings its state
// file keeps, when an input changed since, and writes it.

#include <cstdint>
#include <optional>
#include <string>

#include "app/world_state.h"
#include "core/world.h"

namespace terravel {

// The settings the command line gave beside --incremental: each must agree
// with the state file.
struct IncrementalFlags {
  std::optional<std::uint32_t> seed;
  std::optional<std::int32_t> statics;
  std::optional<std::int32_t> factor;
  bool wait_for_lock = false;
  // The extractions that follow in the same call (CompileAnswers has the same).
  bool extract_karte_after = false;
  bool extract_mapz_after = false;
};

// What an incremental compile did.
struct IncrementalResult {
  enum class Outcome {
    unusable_state,  // no state, or one an incremental compile cannot go on from
    contradiction,   // a flag contradicts the state; `message` says which
    up_to_date,      // nothing changed: nothing is written
    compiled,        // the world's files were written
    failed,          // the compile ran and wrote nothing
  };
  Outcome outcome = Outcome::unusable_state;
  std::string message;     // the line for standard error
  std::string changes;     // InputChanges::summary()
  std::int64_t cells = 0;  // the cells the stages ran over
  // The rectangle of cells whose bytes in the world's files may have changed
  // (empty: none); absent: the whole map.
  std::optional<Rect> written;
  // The answers it compiled with (when it got as far), for the extractions
  // that follow.
  std::optional<CompileAnswers> answers;
};

// The state of the world in the current folder, for an incremental compile;
// nothing with `message` set when there is none it can go on from.
std::optional<WorldState> incremental_state(std::string& message);

// Runs the incremental compile in the current folder: a changed table or config.dat
// compiles the whole world; changed blocks of the bitmaps and of the add-file's
// patches compile a window about them (see app/edit_reach.h) and write the cells
// that can differ. The caller prints
// `message` (a contradiction or an unusable state writes nothing). A rule
// table or a bitmap the compile cannot use throws FatalError, as the compile
// job does.
IncrementalResult run_incremental_compile(World& world, const IncrementalFlags& flags);

}  // namespace terravel
