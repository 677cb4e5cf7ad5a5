#include "app/jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/errors.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "extract/map_reader.h"
#include "extract/world_files.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "output/safe_file.h"
#include "output/statics_files.h"
#include "output/world_item_script.h"
#include "scripts/tables.h"
#include "stages/add_file.h"
#include "stages/altitude_merge.h"
#include "stages/bitmaps.h"
#include "stages/cell_sweep.h"
#include "stages/coast_marking.h"
#include "stages/colour_conversion.h"
#include "stages/item_placement.h"
#include "stages/mountains.h"

namespace terravel {

namespace {

const std::filesystem::path kScripts = "scripts";
const std::filesystem::path kBitmaps = "bmp";
const std::filesystem::path kAddFile = "addfiles/addfile.dat";
const std::filesystem::path kScriptFile = "statics.wsc";

// Keeps 0 <= min <= max <= limit, warning when a typed bound had to move.
void clamp_bounds(std::int32_t& lo, std::int32_t& hi, std::int32_t limit, const char* axis) {
  const std::int32_t typed_lo = lo, typed_hi = hi;
  if (lo < 0) lo = 0;
  if (lo > limit) lo = limit;
  if (hi > limit) hi = limit;
  if (hi < lo) hi = lo;
  if (lo != typed_lo || hi != typed_hi) {
    warn(std::string("the ") + axis + " bounds " + std::to_string(typed_lo) + ".." +
         std::to_string(typed_hi) + " lie outside the map; using " + std::to_string(lo) + ".." +
         std::to_string(hi));
  }
}

// The map file an extraction job reads: an empty path or one with a NUL byte
// in it names no file.
bool map_path_usable(const Config& config) {
  const std::string& path = config.map_path;
  if (!path.empty() && path.find('\0') == std::string::npos) return true;
  warn(std::string(kMapLine) + " (the map file) " +
       (path.empty() ? "is empty" : "holds a NUL byte") + ": no map file is read");
  note_trouble();
  return false;
}

// The files of the existing world that an update writes into, read and
// checked before the first stage runs.
struct ExistingWorld {
  FileImage map;
  StaticsFiles statics;  // statics mode 1 or 3
  WorldItems items;      // statics mode 2: the world-item script
  bool has_bitmap = false;
  FileImage bitmap;
};

ExistingWorld read_existing_world(const World& world, const CompileAnswers& answers,
                                  const std::filesystem::path& bitmap_path) {
  ExistingWorld old;
  const std::int32_t mode = answers.statics_mode;
  if (mode == 1 || mode == 3)
    old.statics =
        open_statics_files(world.config.statics_index_path, world.config.statics_data_path);
  else if (mode == 2)
    old.items = read_world_item_script(kScriptFile);
  std::error_code ec;
  if (answers.bitmap_answer != 0 && std::filesystem::exists(bitmap_path, ec)) {
    old.bitmap = read_bitmap_image(bitmap_path);
    old.has_bitmap = true;
  }
  if (mode != 3) old.map = read_map_image(world.config.map_path);
  return old;
}

}  // namespace

// Takes a whole decimal number and keeps its low 32 bits: "-1" gives 4294967295 and "4294967296"
// gives 0. Text after the digits, as in "12x", or a number too large for long long is refused, and
// `seed` is then left alone.
bool parse_seed(const char* text, std::uint32_t& seed) {
  if (!*text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno != 0) return false;
  seed = static_cast<std::uint32_t>(v);
  return true;
}

std::uint32_t compile_seed() {
  // An empty variable counts as not set and gives no warning.
  if (const char* env = std::getenv("TERRAVEL_SEED"); env && *env) {
    std::uint32_t seed = 0;
    if (parse_seed(env, seed)) return seed;
    warn("TERRAVEL_SEED is not a decimal number; seeding from the clock");
  }
  return static_cast<std::uint32_t>(std::time(nullptr));
}

void run_compile_job(World& world, const CompileAnswers& answers) {
  random_seed(world.rng, answers.seed);
  const std::int32_t statics_mode = answers.statics_mode;
  Rect& r = world.rect;
  if (answers.custom_rect) {
    r = answers.rect;
    clamp_bounds(r.min_x, r.max_x, kMapWidth, "x");
    clamp_bounds(r.min_y, r.max_y, kMapHeight, "y");
  } else {
    r = Rect{};
  }
  const bool full = statics_mode != 3;

  say(kSeparator);
  say("SYS|Clear Arrays...\n");
  StageTimer stages("clearing");
  // Grids fresh from the system are zero already; clearing them would only make
  // the system hand out every page of them.
  if (!world.untouched) clear_working_rectangle(world);
  world.untouched = false;

  say("SYS|Load external Data...\n");
  stages.next("tables");
  read_config(world);

  // Every output is checked before any work: none may replace an input,
  // another output or a folder.
  const Config& config = world.config;
  std::vector<OutputTarget> outputs;
  if (statics_mode == 1 || statics_mode == 3) {
    outputs.push_back({config.statics_index_path, "the statics index file", kStaticsIndexLine});
    outputs.push_back({config.statics_data_path, "the statics data file", kStaticsDataLine});
  } else if (statics_mode == 2) {
    outputs.push_back({kScriptFile, "the world-item script", ""});
  }
  if (full) outputs.push_back({config.map_path, "the map file", kMapLine});
  if (answers.bitmap_answer != 0)
    outputs.push_back({kBitmaps / "mapz_xxl.bmp", "the altitude bitmap", ""});
  std::vector<std::filesystem::path> inputs = table_paths(kScripts, kEveryCompile | kFullCompile);
  inputs.insert(inputs.end(),
                {"config.dat", kBitmaps / "karte.bmp", kBitmaps / "mapz.bmp", kAddFile});
  if (!outputs_may_be_written(outputs, inputs)) return;

  const RuleTables tables =
      read_rule_tables(kScripts, full ? kEveryCompile | kFullCompile : kEveryCompile);
  const ItemTable& items = tables.items;
  const ColourTables& colours = tables.colours;
  const MountainTable& mountains = tables.mountains;
  const TextureGroups& groups = tables.groups;
  const CoastRules& coast_rules = tables.coast_rules;
  const TextureSmoothRules& texture_rules = tables.texture_smooth;
  const ItemsSmoothRules& item_rules = tables.items_smooth;
  const CliffTable& cliffs = tables.cliffs;

  const std::filesystem::path mapz_bitmap = kBitmaps / "mapz_xxl.bmp";
  ExistingWorld old;
  if (answers.update) {
    stages.next("existing files");
    try {
      old = read_existing_world(world, answers, mapz_bitmap);
    } catch (const WorldFileError& e) {
      warn(std::string(e.what()) + "; the update stops and nothing is written");
      note_trouble();
      return;
    }
  }

  say("SYS|Load karte.bmp and mapz.bmp...\n");
  stages.next(full ? "loading bitmaps, coast marking" : "loading bitmaps");
  load_bitmaps(
      world, kBitmaps,
      [&] {
        if (full) mark_coasts(world, colours);
      },
      [&] {
        // Conversion writes every tile and altitude of the rectangle: the
        // kernel readies their pages while karte.bmp is still being read.
        populate_pages(world.tile.column_bytes(r.min_x, r.max_x));
        populate_pages(world.z.column_bytes(r.min_x, r.max_x));
      });

  say("SYS|Convert...\n");
  stages.next("converting");
  convert_colours(world, colours, groups);

  // The lists of items are made from the cell sweep on; the kernel readies
  // their heads meanwhile.
  std::optional<PageWarmer> warm_heads;
  if (full) warm_heads.emplace(world.statics.head_bytes(r.min_x, r.max_x));

  if (full) {
    stages.next("mountains");
    raise_mountains(world, mountains, groups);
    say("SYS|Create Coast and Crossings...\n");
    stages.next("coasts and crossings");
    run_cell_sweep(world, colours, coast_rules, texture_rules, item_rules, cliffs);
  }
  warm_heads.reset();

  say("SYS|Process MapZ...\n");
  stages.next("altitude merge");
  merge_altitude(world, mountains);

  const std::int32_t item_factor = answers.item_factor ? answers.item_factor() : 100;
  say("SYS|Set Items...\n");
  stages.next("items");
  place_items(world, items, item_factor);

  say("SYS|Load AddFile...\n");
  stages.next("add-file");
  apply_add_file(world, kAddFile);

  // An update writes the rectangle into the existing files: the rectangle as
  // compiled, every other cell and item as it was. The world-item script is
  // written over the whole map with the existing items put back around it.
  const Rect compiled = world.rect;
  if (answers.update && statics_mode == 2) {
    restore_items_outside_rect(world, old.items);
    old.items = {};
    world.rect = Rect{};
  }

  // The world's files are replaced together, once all of them are written.
  OutputSet world_files;
  OutputFile* index = nullptr;
  OutputFile* data = nullptr;
  OutputFile* script = nullptr;
  if (statics_mode == 1 || statics_mode == 3) {
    index = &world_files.add(config.statics_index_path);
    data = &world_files.add(config.statics_data_path);
  } else if (statics_mode == 2) {
    script = &world_files.add(kScriptFile);
  }
  OutputFile* map = full ? &world_files.add(config.map_path) : nullptr;
  // The altitude bitmap of a plain compile is a picture, not part of the
  // world's files: it is put in place on its own, after them.
  std::optional<OutputFile> plain_bitmap;
  if (answers.bitmap_answer != 0 && !answers.update) plain_bitmap.emplace(mapz_bitmap);

  std::int64_t items_written = 0;
  auto write_statics = [&] {
    if (index)
      items_written = write_statics_records(
          world, *index, *data,
          answers.update ? ExistingStatics{old.statics.index.bytes(), old.statics.data.bytes()}
                         : ExistingStatics{});
    else if (script)
      items_written = write_item_sections(world, *script);
  };
  auto write_map = [&] {
    if (!map) return;
    if (answers.update) {
      write_map_rect(world, old.map.bytes());
      map->write(old.map.bytes().data(), old.map.size());
    } else {
      write_map_file(world, *map);
    }
  };
  // After the map: the map writer may still change altitudes above 125.
  auto write_plain_bitmap = [&] {
    if (plain_bitmap) write_bitmap(world, *plain_bitmap, kBitmapAltitude);
  };
  // The statics writers take the item lists, the map writer the tiles, the
  // altitudes and the random generator: with one rectangle for both and no
  // file written in place (a FIFO's writer sets the process's SIGPIPE
  // handling), they run side by side.
  const bool statics_written = index || script;
  if (statics_written && map && world.rect == compiled && !world_files.any_in_place() &&
      !(plain_bitmap && plain_bitmap->written_in_place())) {
    stages.next(plain_bitmap ? "writing statics beside the map and the bitmap"
                             : "writing statics beside the map");
    run_beside(
        [&] {
          write_map();
          write_plain_bitmap();
        },
        write_statics);
  } else {
    // The statics writer works on its own rectangle: the whole map when an
    // update rewrites the world-item script.
    if (statics_written) {
      stages.next("writing statics");
      write_statics();
    }
    world.rect = compiled;
    if (map) {
      stages.next("writing the map file");
      write_map();
    }
    if (plain_bitmap) {
      stages.next("writing the bitmap");
      write_plain_bitmap();
    }
  }
  if (statics_written) {
    say_item_count(items_written);
    if (index)
      std::printf("Write\t%s...\n\t%s...\n", config.statics_index_path.c_str(),
                  config.statics_data_path.c_str());
    else
      say("Write\tstatics.wsc");
  }
  if (map) {
    std::printf("\t%s...\n", config.map_path.c_str());
    std::fflush(stdout);
  }
  if (answers.bitmap_answer != 0 && answers.update) {
    // An update replaces the altitude bitmap with the world's files, or none of them.
    stages.next("writing the bitmap");
    std::printf("\t%s...\n", mapz_bitmap.string().c_str());
    std::fflush(stdout);
    OutputFile& bitmap = world_files.add(mapz_bitmap);
    if (old.has_bitmap) {
      update_altitude_bitmap(world, bitmap, old.bitmap.bytes());
    } else {
      if (full) restore_altitudes_outside_rect(world, old.map.bytes());
      write_bitmap(world, bitmap, kBitmapAltitude);
    }
  }
  world_files.commit();
  if (plain_bitmap) {
    std::printf("\t%s...\n", mapz_bitmap.string().c_str());
    std::fflush(stdout);
    plain_bitmap->commit();
  }
  say("Done\n");
}

ColourTokens& colour_tokens() {
  static ColourTokens tokens;
  return tokens;
}

void run_colour_extraction_job(World& world) {
  ColourTokens& tokens = colour_tokens();
  say(kSeparator);
  say("SYS|Clear Array...\n");
  StageTimer stages("tables");
  world.untouched = false;
  reset_colour_tokens(tokens);
  read_config(world);
  if (!map_path_usable(world.config)) return;
  std::vector<std::filesystem::path> inputs = table_paths(kScripts, kColourExtraction);
  inputs.insert(inputs.end(), {"config.dat", world.config.map_path});
  if (!outputs_may_be_written({{kBitmaps / "karte_xxl.bmp", "the colour bitmap", ""}}, inputs))
    return;
  read_colour_tokens(tokens, kScripts, [] { say("SYS|Create Tokentable...\n"); });
  stages.next("reading the map file");
  if (!read_map_file(world, tokens, world.config.map_path)) return;
  stages.next("coast compensation");
  compensate_coasts(world, tokens);
  say(kSeparator);
  say("Write\n");
  stages.next("writing the bitmap");
  write_bitmap(world, kBitmaps / "karte_xxl.bmp", kBitmapColour);
  say("Done.\n");
}

void run_altitude_extraction_job(World& world) {
  world.untouched = false;
  say(kSeparator);
  StageTimer stages("configuration");
  read_config(world);
  if (!map_path_usable(world.config)) return;
  if (!outputs_may_be_written({{kBitmaps / "mapz_xxl.bmp", "the altitude bitmap", ""}},
                              {"config.dat", world.config.map_path}))
    return;
  stages.next("reading the map file");
  if (!read_map_file(world, colour_tokens(), world.config.map_path)) return;
  say(kSeparator);
  stages.next("writing the bitmap");
  write_bitmap(world, kBitmaps / "mapz_xxl.bmp", kBitmapAltitude);
  say("Done\n");
}

}  // namespace terravel
