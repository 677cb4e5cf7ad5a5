#pragma once

// A world's settings: the defaults every command compiles the world with
// (draw mode, seed, statics mode, altitude bitmap, item factor, strictness),
// written once in a small text file beside config.dat. A command-line flag
// overrides a setting for one run. docs/new-world.md describes the file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/world/world_folder.h"
#include "core/random.h"
#include "core/world.h"

namespace terravel {

inline constexpr int kWorldSettingsVersion = 1;

// Each setting is absent when neither the file nor a flag gives it: the
// command's own default holds then.
struct WorldSettings {
  std::optional<WorldSize> size;  // the world's width and height in cells
  std::optional<DrawMode> draws;
  std::optional<std::uint32_t> seed;
  std::optional<std::int32_t> statics;  // the answer: 1, 2, 3 or another (none)
  std::optional<bool> altitude_bitmap;  // also write bmp/mapz_xxl.bmp
  std::optional<std::int32_t> factor;   // the item factor
  std::optional<bool> strict;           // check first; findings stop the compile
  bool operator==(const WorldSettings&) const = default;
};

// `over`'s settings where it has them, `base`'s elsewhere.
WorldSettings overlay(const WorldSettings& base, const WorldSettings& over);

// Reads settings from `text` (the file `file`). A line that cannot be read
// sets `error` ("FILE:LINE: ...") and gives nothing; an unknown key or a
// version newer than this program's is one line in `warnings`
// ("FILE:LINE: warning: ...") and the rest is read.
std::optional<WorldSettings> parse_settings(std::string_view text, const std::string& file,
                                            std::string& error, std::vector<std::string>& warnings);

// The settings file of the world in the current folder: empty settings when
// there is none; its warnings printed on standard error (or put in
// `warnings`, when given). Nothing, with `error` set, when it cannot be read
// or used.
std::optional<WorldSettings> load_world_settings(std::string& error,
                                                 std::vector<std::string>* warnings = nullptr);

// The size the settings file of the world in the current folder names, else
// the default size. A file that cannot be read gives the default here: the
// command that reads its settings says what is wrong with it.
WorldSize settings_world_size();

// The file's text for `settings`, with a comment on each line.
std::string format_settings(const WorldSettings& settings);

}  // namespace terravel
