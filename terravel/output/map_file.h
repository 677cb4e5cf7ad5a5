#pragma once

#include <filesystem>

#include "core/world.h"

namespace terravel {

inline constexpr int kMapBlockBytes = 196;
inline constexpr std::size_t kMapFileBytes =
    static_cast<std::size_t>(kBlocksX) * kBlocksY * kMapBlockBytes;  // 77,070,336
inline constexpr int kFillerTile = 580;

// Byte offset of the 3-byte record of cell (x, y) in the map file.
constexpr std::size_t map_record_offset(int x, int y) {
  const std::size_t block =
      static_cast<std::size_t>(x / 8) * kBlocksY + static_cast<std::size_t>(y / 8);
  return block * kMapBlockBytes + 4 + static_cast<std::size_t>((y % 8) * 8 + x % 8) * 3;
}

// Writes the map file (blocks of 8 x 8 cells) at `path`: the grids' tile and
// altitude inside the working rectangle, the filler tile outside it. Altitudes
// above 125 are replaced by a random 120..125, stored back into z_grid.
void write_map_file(World& world, const std::filesystem::path& path);

// The same into a file opened by the caller, who commits it (or its set).
class OutputFile;
void write_map_file(World& world, OutputFile& out);

}  // namespace terravel
