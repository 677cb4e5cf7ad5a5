#pragma once

#include <filesystem>

#include "core/world.h"

namespace terravel {

// Reads config.dat: line 1 is ignored, lines 2 to 4 are the map file, statics
// data file and statics index file paths, each kept whole without its line end
// (LF or CR LF). Missing lines leave their paths as they were. A file that
// cannot be opened takes the common error path.
void read_config(World& world, const std::filesystem::path& file = "config.dat");

}  // namespace terravel
