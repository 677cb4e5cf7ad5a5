/*
 * Reads the options that several commands share and turns them into settings. Each option function
 * tries the reader's next word and returns false when the word is not its own, so a command's
 * parser can chain these functions and reject what is left over. Once the words are read,
 * settings_with lays the values asked for over the world's settings file.
 */
#include "app/cli/commands.h"

#include <optional>

namespace terravel::cli {

ColourMode colour_mode_from(const std::string& when, std::string_view command) {
  if (when == "auto") return ColourMode::automatic;
  if (when == "always") return ColourMode::always;
  if (when == "never") return ColourMode::never;
  throw UsageError("option '--color' expects auto, always or never, not '" + when + "'", command);
}

bool colour_option(ArgReader& in, std::string_view command) {
  if (!in.option("--color")) return false;
  set_colour_mode(colour_mode_from(in.word(), command));
  return true;
}

bool job_option(ArgReader& in, JobOptions& options) {
  if (in.flag("--quiet") || in.flag("-q")) {
    options.quiet = true;
    return true;
  }
  if (in.flag("--timings")) {
    options.timings = true;
    return true;
  }
  return false;
}

const Flag kTimingsFlag{"--timings",
                        "",
                        "",
                        kNoOperands,
                        "after the job, each stage's wall, user and system time, page\n"
                        "faults and peak resident memory on standard error",
                        "print each stage's times and the peak memory after the job"};
const Flag kQuietFlag{"--quiet", "-q", "", kNoOperands,
                      "leave out the job's console lines on standard output"};

// Writes just the field its option names. The other fields stay unset, which is how a setting
// nobody asked for is told from one that was given.
bool settings_option(ArgReader& in, WorldSettings& asked) {
  if (in.option("--statics")) {
    asked.statics = in.number();
  } else if (in.flag("--mapz-bmp")) {
    asked.altitude_bitmap = true;
  } else if (in.option("--factor")) {
    asked.factor = in.number();
  } else if (in.option("--seed")) {
    asked.seed = in.seed();
  } else if (in.flag("--strict")) {
    asked.strict = true;
  } else if (in.option("--size")) {
    asked.size = in.size();
  } else {
    return false;
  }
  return true;
}

WorldSettings settings_with(const WorldSettings& asked, std::string_view command) {
  std::string error;
  const std::optional<WorldSettings> file = load_world_settings(error);
  // No settings means the file could not be used, and the text left in error becomes the usage
  // message.
  if (!file) throw UsageError(error, command);
  return overlay(*file, asked);
}

}  // namespace terravel::cli
