/*
 * Lets a compile of one rectangle keep the rest of an existing world. read() opens and checks the
 * old files and holds them open; restore_items() and the two write functions then draw on those
 * same handles to fill in what lies outside the rectangle. unchanged() has to pass before
 * close_files(), and both come before the new files take the old ones' places.
 */
#include "app/compile/world_update.h"

#include <string>
#include <system_error>
#include <vector>

#include "app/world/world_folder.h"
#include "core/errors.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"

namespace terravel {

std::optional<ExistingWorld> ExistingWorld::read(const World& world, StaticsMode statics,
                                                 BitmapMode bitmap, const char* instead) {
  ExistingWorld old;
  const Config& config = world.config;
  try {
    for (const WorldOutput& f : world_outputs(config, statics, bitmap == BitmapMode::altitude)) {
      std::error_code ec;
      switch (f.kind) {
        case WorldOutputKind::statics_index:
          break;  // read with the data file
        case WorldOutputKind::statics_data:
          old.statics_ = open_statics_files(config.statics_index_path, f.path);
          break;
        case WorldOutputKind::script:
          old.script_ = OpenedFile(f.path);
          // The callback does nothing: the walk is there so that a damaged item throws here,
          // before any stage has run.
          for_each_world_item(old.script_, f.path, [](const PlacedItem&) {});
          break;
        case WorldOutputKind::map:
          old.map_ = open_map_file(f.path);
          break;
        case WorldOutputKind::altitude_bitmap:
          // With no bitmap on disk `has_bitmap_` stays false, which later makes
          // write_altitude_bitmap() build a new one instead of failing.
          if (!std::filesystem::exists(f.path, ec)) break;
          old.bitmap_ = open_bitmap_file(f.path);
          old.has_bitmap_ = true;
          break;
      }
    }
  } catch (const WorldFileError& e) {
    if (instead) {
      warn(std::string(e.what()) + "; " + instead);
      return std::nullopt;
    }
    warn(std::string(e.what()) + "; the update stops and nothing is written");
    note_trouble();
    return std::nullopt;
  }
  if (after_read_for_tests) after_read_for_tests();
  return old;
}

bool ExistingWorld::unchanged() const {
  std::vector<std::string> changes = {map_.changed_since_read(), bitmap_.changed_since_read()};
  changes.push_back(script_.changed_since_read());
  for (const FileImage* file : {&statics_.index, &statics_.data})
    changes.push_back(file->changed_since_read());
  // An empty string means unchanged; the first file with something to report ends the check, so
  // one message is printed even if several changed.
  for (const std::string& change : changes) {
    if (change.empty()) continue;
    warn(change + "; the update stops and nothing is replaced");
    note_trouble();
    return false;
  }
  return true;
}

void ExistingWorld::close_files() {
  map_.close_file();
  bitmap_.close_file();
  script_.close_file();
  for (FileImage* file : {&statics_.index, &statics_.data}) file->close_file();
}

bool ExistingWorld::restore_items(World& world, StaticsMode statics) {
  if (statics != StaticsMode::script) return true;
  try {
    restore_items_outside_rect(world, script_, kWorldItemScript);
  } catch (const WorldFileError& e) {
    warn(std::string(e.what()) + "; the update stops and nothing is written");
    note_trouble();
    return false;
  }
  // Widened only after the restore, which needs the old rectangle to tell which existing items lie
  // outside it.
  world.rect = Rect{};
  return true;
}

void ExistingWorld::write_map(World& world, OutputFile& out) {
  write_map_copy(world, map_.file(), out);
}

void ExistingWorld::write_altitude_bitmap(World& world, OutputFile& out, bool map_read) {
  if (has_bitmap_) {
    write_altitude_bitmap_copy(world, bitmap_.file(), out);
    return;
  }
  // Without an old bitmap, the altitudes around the rectangle must come from the old map before
  // the whole bitmap is written.
  if (map_read) {
    try {
      restore_altitudes_outside_rect(world, map_.read_all());
    } catch (const WorldFileError& e) {
      warn(e.what());
      // This function returns nothing, so the failure is left on `out`, and returning here keeps a
      // half-restored world from being written.
      out.abandon("cannot write", std::make_error_code(std::errc::io_error));
      return;
    }
  }
  write_bitmap(world, out, kBitmapAltitude);
}

}  // namespace terravel
