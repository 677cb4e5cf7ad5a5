#pragma once

#include <filesystem>

#include "core/world.h"

namespace terravel {

// Loads bmp_dir/karte.bmp into karte_grid and bmp_dir/mapz.bmp into mapz_grid.
// A missing or unusable bitmap takes the common error path.
void load_bitmaps(World& world, const std::filesystem::path& bmp_dir);

}  // namespace terravel
