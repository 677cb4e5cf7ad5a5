#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/world.h"

namespace terravel {

struct CliffRecord {
  std::vector<std::int32_t> colours_a;
  std::vector<std::int32_t> colours_b;
  std::int32_t tile_1 = 0, tile_2 = 0, tile_3 = 0;
};

struct CliffTable {
  std::int32_t cliff_tile_1 = 0, cliff_tile_2 = 0, cliff_tile_3 = 0;
  std::int32_t cliff_colour = 0;
  std::array<std::vector<CliffRecord>, 10> groups;
};

// Reads scripts_dir/texture_cliff.txt; a missing file takes the common error path.
CliffTable read_cliff_table(const std::filesystem::path& scripts_dir);

// The cliff stage for one cell.
void place_cliffs(World& world, const CliffTable& table, int x, int y);

}  // namespace terravel
