#pragma once

#include <filesystem>

#include "core/world.h"

namespace terravel {

inline constexpr int kBitmapAltitude = 0;
inline constexpr int kBitmapColour = 1;
inline constexpr std::size_t kBitmapFileBytes = 54 + std::size_t{kMapHeight} * kMapWidth * 3;

// Writes the whole map as a 6144 x 4096 24-bit bitmap: mode 0 the altitudes of
// z_grid as grey levels (z + 128 in every channel), any other mode the colours
// of karte_grid. Prints "\t<path>...".
void write_bitmap(World& world, const std::filesystem::path& path, int mode);

}  // namespace terravel
