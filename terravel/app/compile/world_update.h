#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/world/jobs.h"
#include "core/world.h"
#include "extract/world_files.h"
#include "output/safe_file.h"
#include "output/statics_files.h"

namespace terravel {

// A region update (compile --rect ... --update): the files of the existing
// world, read and checked before the first stage runs, and what the compile's
// writers take from them. Every cell outside the working rectangle keeps what
// these files hold; the rectangle gets what the stages made.
class ExistingWorld {
 public:
  // For tests: runs once the existing files are read, before the stages run,
  // to play another program that changes them meanwhile.
  static inline std::function<void()> after_read_for_tests;

  // Reads the files the update writes into, the world's files of the answers
  // (world_outputs): the statics files or the world-item script, the map file
  // (unless only the items are written), and the altitude bitmap when it is
  // asked for and exists. Nothing when one of them is
  // missing or damaged: the message is on standard error, the run is marked
  // troubled and nothing may be written. With `instead` (what the caller does
  // instead, such as "a full compile instead"), the message ends with it and
  // the run is not troubled.
  static std::optional<ExistingWorld> read(const World& world, StaticsMode statics,
                                           BitmapMode bitmap, const char* instead = nullptr);

  // Whether every file read is still as it was read, just before the new
  // files replace them: another program that cut one short, rewrote it or
  // replaced it meanwhile would lose its change. When one changed, the message
  // is on standard error, the run is marked troubled and nothing may be
  // replaced.
  bool unchanged() const;
  // Closes the existing files once the new ones are written and unchanged()
  // has passed: Windows refuses to replace a file that is still open.
  void close_files();

  // Before the writers run: the world-item script is written over the whole
  // map, with the existing items put back around the rectangle (read from the
  // script again, a piece at a time, so that it is never held whole). The
  // working rectangle then is the whole map; the caller keeps the compiled
  // one. False when the script can no longer be read: the message is on
  // standard error, the run is troubled and nothing may be written.
  bool restore_items(World& world, StaticsMode statics);

  // The existing statics records that the statics writer keeps.
  ExistingStatics statics() const {
    return {statics_.index.bytes(), statics_.data.bytes(), &statics_.data.file()};
  }

  // The existing map with the rectangle written into it: the blocks the
  // rectangle touches are read, the rest copied as it lies.
  void write_map(World& world, OutputFile& out);

  // The altitude bitmap: the existing one with the rectangle written into it,
  // or, when there is none, a new one from the altitudes of the rectangle and
  // of the existing map around it.
  void write_altitude_bitmap(World& world, OutputFile& out, bool map_read);

 private:
  OpenedFile map_;        // opened and checked, read only where the rectangle needs it
  StaticsFiles statics_;  // statics files or items only
  bool has_bitmap_ = false;
  OpenedFile bitmap_;  // opened and checked, read only where the rectangle needs it
  OpenedFile script_;  // the world-item script, checked whole, read again to restore
};

}  // namespace terravel
