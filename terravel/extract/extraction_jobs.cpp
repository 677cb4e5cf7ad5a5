/*
 * Runs the two jobs that turn an existing map file back into bitmaps. Both read config.dat first
 * for the map path, fill the world's grids from the map and then write one bitmap; if the map
 * cannot be opened they return before writing.
 */
#include "extract/extraction_jobs.h"

#include <cstdio>
#include <filesystem>

#include "core/config.h"
#include "core/console.h"
#include "core/progress.h"
#include "extract/map_reader.h"
#include "output/bitmap_writer.h"

namespace terravel {

namespace {

const std::filesystem::path kScripts = "scripts";
const std::filesystem::path kBitmaps = "bmp";

}  // namespace

ColourTokens& colour_tokens() {
  static ColourTokens tokens;
  return tokens;
}

void run_colour_extraction_job(World& world) {
  ColourTokens& tokens = colour_tokens();
  console::clear_screen();
  say(kSeparator);
  say("SYS|Clear Array...\n");
  // Must come before the table reads: name_tile fills only undecided entries, so the first table
  // to name a tile wins, here texture_area.txt over texture_smooth.txt.
  reset_colour_tokens(tokens);
  read_config(world);
  const std::int32_t records = read_colour_records(tokens, kScripts);
  say("SYS|Create Tokentable...\n");
  tokens_from_texture_area(tokens, records, kScripts);
  tokens_from_texture_smooth(tokens, kScripts);
  if (!read_map_file(world, tokens, world.config.map_path)) return;
  compensate_coasts(world, tokens);
  say(kSeparator);
  say("Write\n");
  write_bitmap(world, kBitmaps / "karte_xxl.bmp", kBitmapColour);
  say("Done.\n");
}

void run_altitude_extraction_job(World& world) {
  console::clear_screen();
  say(kSeparator);
  read_config(world);
  if (!read_map_file(world, colour_tokens(), world.config.map_path)) return;
  say(kSeparator);
  write_bitmap(world, kBitmaps / "mapz_xxl.bmp", kBitmapAltitude);
  say("Done\n");
}

}  // namespace terravel
