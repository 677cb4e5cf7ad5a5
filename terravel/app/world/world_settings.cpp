/*
 * Turns the settings text into a WorldSettings and back. load_world_settings reads the file and
 * passes its text to parse_settings, which strips comments, demands the version line before any
 * setting and sends each later line to read_setting. Errors end the parse with nothing returned,
 * while warnings collect in a vector and let it go on. format_settings writes text that
 * parse_settings accepts, so a key added to one needs adding to the other, and to overlay as well.
 */
#include "app/world/world_settings.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>

namespace terravel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVersionKey = "settings-version";
constexpr std::string_view kKnownKeys = "size, draws, seed, statics, mapz-bmp, factor, strict";

// Dropping '\r' here is what lets files with CR LF line ends parse, since lines are cut at '\n'
// alone.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Succeeds only when the number fills the whole text: "12x" stops at the x and is refused, as is a
// value too large for Int. A minus sign is taken for signed types only. After a false result `out`
// may already be changed ("12x" leaves 12), so callers read into a local first.
template <typename Int>
bool whole_number(std::string_view text, Int& out) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool yes_no(std::string_view text, bool& out) {
  if (text == "yes")
    out = true;
  else if (text == "no")
    out = false;
  else
    return false;
  return true;
}

// The message of a value `key` does not take.
std::string bad_value(const std::string& at, std::string_view key, std::string_view value,
                      std::string_view expects) {
  return at + "'" + std::string(key) + "' expects " + std::string(expects) + ", not '" +
         std::string(value) + "'";
}

// Reads the setting of one line into `s`; false, with `error` set, when the
// value is not one the key takes. `at` begins the messages ("FILE:LINE: ").
bool read_setting(WorldSettings& s, std::string_view key, std::string_view value,
                  const std::string& at, std::string& error, std::vector<std::string>& warnings) {
  auto fail = [&](std::string_view expects) {
    error = bad_value(at, key, value, expects);
    return false;
  };
  // The value is cut at its first blank: "4096 2048" gives w "4096" and h "2048". Without a blank
  // h stays empty, because substr(npos) would throw, and parse_world_size judges the pair.
  if (key == "size") {
    const std::size_t split = value.find_first_of(" \t");
    const std::string_view w = value.substr(0, split);
    const std::string_view h =
        split == std::string_view::npos ? std::string_view() : trimmed(value.substr(split));
    std::string why;
    const std::optional<WorldSize> size = parse_world_size(w, h, why);
    if (!size) {
      error = at + why;
      return false;
    }
    s.size = size;
  } else if (key == "draws") {
    if (value == "local")
      s.draws = DrawMode::local;
    else if (value == "sequential")
      s.draws = DrawMode::sequential;
    else
      return fail("local or sequential");
  } else if (key == "seed") {
    std::uint32_t seed = 0;
    if (!whole_number(value, seed)) return fail("a whole number from 0 to 4294967295");
    s.seed = seed;
  } else if (key == "statics") {
    std::int32_t statics = 0;
    if (!whole_number(value, statics)) return fail("1, 2, 3 or 0 (none)");
    s.statics = statics;
  } else if (key == "mapz-bmp") {
    bool on = false;
    if (!yes_no(value, on)) return fail("yes or no");
    s.altitude_bitmap = on;
  } else if (key == "factor") {
    std::int32_t factor = 0;
    if (!whole_number(value, factor)) return fail("a whole number");
    s.factor = factor;
  } else if (key == "strict") {
    bool on = false;
    if (!yes_no(value, on)) return fail("yes or no");
    s.strict = on;
  } else {
    // An unknown key still counts as success, so a file with newer keys stays usable.
    warnings.push_back(at + "warning: unknown setting '" + std::string(key) +
                       "', left out (this terravel knows " + std::string(kKnownKeys) + ")");
  }
  return true;
}

}  // namespace

// The tests ask whether a setting is present, not what it holds, so a `strict` of false or a
// `seed` of 0 in `over` still replaces the base's value.
WorldSettings overlay(const WorldSettings& base, const WorldSettings& over) {
  WorldSettings s = base;
  if (over.size) s.size = over.size;
  if (over.draws) s.draws = over.draws;
  if (over.seed) s.seed = over.seed;
  if (over.statics) s.statics = over.statics;
  if (over.altitude_bitmap) s.altitude_bitmap = over.altitude_bitmap;
  if (over.factor) s.factor = over.factor;
  if (over.strict) s.strict = over.strict;
  return s;
}

// A key given twice keeps its last value. Text with nothing but blanks and comments gives empty
// settings, without needing a version line.
std::optional<WorldSettings> parse_settings(std::string_view text, const std::string& file,
                                            std::string& error,
                                            std::vector<std::string>& warnings) {
  WorldSettings s;
  bool versioned = false;
  int line_number = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so messages give the line's real place
    // in the file.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its '\n'; then the whole rest is consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The comment goes first and the blanks before it after that: "seed 7    # the random seed"
    // becomes "seed 7". No value can therefore contain a '#'.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::size_t gap = line.find_first_of(" \t");
    const std::string_view key = line.substr(0, gap);
    const std::string_view value =
        gap == std::string_view::npos ? std::string_view() : trimmed(line.substr(gap));
    const std::string at = file + ":" + std::to_string(line_number) + ": ";
    auto fail = [&](std::string_view expects) {
      error = bad_value(at, key, value, expects);
      return std::nullopt;
    };
    // The first line with content must carry the version; comments may stand above it. A second
    // version line would reach read_setting and be warned about as an unknown key.
    if (!versioned) {
      int version = 0;
      if (key != kVersionKey) {
        error = at + "the first line must be '" + std::string(kVersionKey) + " " +
                std::to_string(kWorldSettingsVersion) + "'";
        return std::nullopt;
      }
      if (!whole_number(value, version) || version < 1) return fail("a version number");
      // A newer version is only a warning, since unknown keys are skipped anyway; a known key with
      // a value not understood here still fails.
      if (version > kWorldSettingsVersion)
        warnings.push_back(at + "warning: written for settings version " + std::to_string(version) +
                           "; this terravel knows version " +
                           std::to_string(kWorldSettingsVersion) + " and reads the keys it knows");
      versioned = true;
      continue;
    }
    if (!read_setting(s, key, value, at, error, warnings)) return std::nullopt;
  }
  return s;
}

std::optional<WorldSettings> load_world_settings(std::string& error,
                                                 std::vector<std::string>* warnings_out) {
  const std::string name = kWorldSettingsFile.generic_string();
  std::error_code ec;
  // The overload with an error code does not throw. A missing file is the normal case of a world
  // without settings, whereas a folder of that name, or a status that cannot be determined, is an
  // error.
  const fs::file_status status = fs::status(kWorldSettingsFile, ec);
  if (status.type() == fs::file_type::not_found) return WorldSettings{};
  if (status.type() != fs::file_type::regular) {
    error = name + ": not a regular file";
    return std::nullopt;
  }
  std::ifstream in(kWorldSettingsFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Tests the input stream, not `text`: copying an empty file sets the fail bit on `text` alone,
  // so an empty file passes and parses to empty settings.
  if (!in) {
    error = name + ": cannot be read";
    return std::nullopt;
  }
  std::vector<std::string> warnings;
  std::optional<WorldSettings> settings = parse_settings(text.str(), name, error, warnings);
  // Warnings are handed over even when parsing failed, so the caller gets those found before the
  // error.
  if (warnings_out) {
    warnings_out->insert(warnings_out->end(), warnings.begin(), warnings.end());
    return settings;
  }
  // Flushing standard output first keeps the warnings after the text already printed when both
  // streams go to one place.
  std::fflush(stdout);
  for (const std::string& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  return settings;
}

WorldSize settings_world_size() {
  std::string error;
  // Passing a vector keeps the warnings off standard error; they are dropped here along with the
  // error.
  std::vector<std::string> warnings;
  const std::optional<WorldSettings> settings = load_world_settings(error, &warnings);
  return settings && settings->size ? *settings->size : WorldSize{};
}

// Absent settings write no line, so reading the text back leaves them absent too. The trailing
// remarks are harmless because the parser cuts each line at '#'.
std::string format_settings(const WorldSettings& s) {
  std::string out =
      "# terravel: the settings this world is compiled with. Every command reads them;\n"
      "# a command-line flag overrides a line for one run. A line left out takes the\n"
      "# command's default.\n";
  // Has to precede the settings, or parse_settings refuses the text.
  out += std::string(kVersionKey) + " " + std::to_string(kWorldSettingsVersion) + "\n";
  if (s.size)
    out += "size " + std::to_string(s.size->width) + " " + std::to_string(s.size->height) +
           "      # the width and height in cells, multiples of 8\n";
  if (s.draws)
    out += std::string("draws ") + (*s.draws == DrawMode::local ? "local" : "sequential") +
           "          # local or sequential\n";
  if (s.seed) out += "seed " + std::to_string(*s.seed) + "    # the random seed\n";
  if (s.statics)
    out += "statics " + std::to_string(*s.statics) +
           "          # 1 statics files, 2 statics.wsc, 3 static items only, 0 none\n";
  if (s.altitude_bitmap)
    out += std::string("mapz-bmp ") + (*s.altitude_bitmap ? "yes" : "no") +
           "       # also write bmp/mapz_xxl.bmp\n";
  if (s.factor) out += "factor " + std::to_string(*s.factor) + "        # the item factor\n";
  if (s.strict)
    out += std::string("strict ") + (*s.strict ? "yes" : "no") +
           "          # check first; a mistake stops the compile\n";
  return out;
}

}  // namespace terravel
