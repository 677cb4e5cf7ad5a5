/*
 * Runs the two extraction jobs, which turn the map file that config.dat names into a bitmap, and
 * settles the seed of a compile. Both jobs read the configuration, check the map path, ask whether
 * the bitmap may be written, then read the map and write the bitmap, returning early when a step
 * refuses. The colour job fills the token table through which a later altitude job of the same run
 * reads the map.
 */
#include "app/world/jobs.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/world/world_folder.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/progress.h"
#include "extract/map_reader.h"
#include "output/bitmap_writer.h"
#include "output/safe_file.h"
#include "scripts/tables.h"

namespace terravel {

namespace {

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

// The files of the compile before an extraction, but the altitude bitmap
// when `altitude_extraction`: both write bmp/mapz_xxl.bmp, the later one over
// the earlier, as the menu always did.
std::vector<OutputTarget> compiled_outputs(const Config& config, const CompileAnswers* compiled,
                                           bool altitude_extraction) {
  if (!compiled) return {};
  std::vector<OutputTarget> out = compile_output_targets(config, *compiled);
  if (altitude_extraction)
    std::erase_if(out, [](const OutputTarget& t) { return t.path == kAltitudeBitmap; });
  return out;
}

}  // namespace

bool parse_seed(const char* text, std::uint32_t& seed) {
  // strtoll would leave `end` on the closing NUL here, and the test below would take the empty
  // text for a number.
  if (!*text) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // refuse a good number.
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno != 0) return false;
  // Keeps the low 32 bits: 4294967297 becomes 1 and -1 becomes 4294967295.
  seed = static_cast<std::uint32_t>(v);
  return true;
}

std::uint32_t compile_seed() {
  // Unset or empty goes to the clock without a warning; text that does not parse warns first.
  if (const char* env = std::getenv("TERRAVEL_SEED"); env && *env) {
    std::uint32_t seed = 0;
    if (parse_seed(env, seed)) return seed;
    warn("TERRAVEL_SEED is not a decimal number; seeding from the clock");
  }
  return static_cast<std::uint32_t>(std::time(nullptr));
}

void run_colour_extraction_job(World& world, ColourTokens& tokens,
                               const CompileAnswers* compiled_before) {
  say(kSeparator);
  say("SYS|Clear Array...\n");
  StageTimer stages("tables");
  world.untouched = false;
  // Emptied before the early returns, so a job that stops at a check leaves no tokens of an
  // earlier extraction behind.
  reset_colour_tokens(tokens);
  read_config(world);
  if (!map_path_usable(world.config)) return;
  // The tables, config.dat and the map file are all read by this job, so the bitmap's path is
  // checked against them before the map is read.
  std::vector<std::filesystem::path> inputs = table_paths(kScriptsFolder, kColourExtraction);
  inputs.insert(inputs.end(), {kConfigFile, world.config.map_path});
  if (!outputs_may_be_written({{kColourBitmap, "the colour bitmap", ""}}, inputs,
                              compiled_outputs(world.config, compiled_before, false)))
    return;
  read_colour_tokens(tokens, kScriptsFolder, [] { say("SYS|Create Tokentable...\n"); });
  stages.next("reading the map file");
  if (!read_map_file(world, tokens, world.config.map_path)) return;
  stages.next("coast compensation");
  // Must stand between reading and writing, or the bitmap would show the coasts unmended.
  compensate_coasts(world, tokens);
  say(kSeparator);
  say("Write\n");
  stages.next("writing the bitmap");
  write_bitmap(world, kColourBitmap, kBitmapColour);
  say("Done.\n");
}

void run_altitude_extraction_job(World& world, const ColourTokens& tokens,
                                 const CompileAnswers* compiled_before) {
  world.untouched = false;
  say(kSeparator);
  StageTimer stages("configuration");
  read_config(world);
  if (!map_path_usable(world.config)) return;
  // No rule table is among the inputs because this job reads none; the map is decoded with the
  // tokens passed in.
  if (!outputs_may_be_written({{kAltitudeBitmap, "the altitude bitmap", ""}},
                              {kConfigFile, world.config.map_path},
                              compiled_outputs(world.config, compiled_before, true)))
    return;
  stages.next("reading the map file");
  if (!read_map_file(world, tokens, world.config.map_path)) return;
  say(kSeparator);
  stages.next("writing the bitmap");
  write_bitmap(world, kAltitudeBitmap, kBitmapAltitude);
  say("Done\n");
}

}  // namespace terravel
