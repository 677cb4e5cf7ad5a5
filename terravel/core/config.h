#pragma once

#include <filesystem>

#include "core/world.h"

namespace terravel {

// Reads config.dat: line 1 is ignored, lines 2 to 4 are the map file, statics
// data file and statics index file paths, each kept whole without its line end
// (LF or CR LF). Missing lines leave their paths as they were. A file that
// cannot be opened takes the common error path.
// Where each path comes from, for messages about it.
inline constexpr const char* kMapLine = "config.dat line 2";
inline constexpr const char* kStaticsDataLine = "config.dat line 3";
inline constexpr const char* kStaticsIndexLine = "config.dat line 4";

void read_config(World& world, const std::filesystem::path& file = "config.dat");

// The same reading without the console line: false, with `config` unchanged,
// when the file cannot be opened.
bool read_config_paths(const std::filesystem::path& file, Config& config);

}  // namespace terravel
