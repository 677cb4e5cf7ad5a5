#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "scripts/table_text.h"

namespace terravel {

struct CliffRecord {
  std::vector<std::int32_t> colours_a;
  std::vector<std::int32_t> colours_b;
  std::int32_t tile_1 = 0, tile_2 = 0, tile_3 = 0;
};

inline constexpr int kCliffGroups = 10;

struct CliffTable {
  std::int32_t cliff_tile_1 = 0, cliff_tile_2 = 0, cliff_tile_3 = 0;
  std::int32_t cliff_colour = 0;
  std::array<std::vector<CliffRecord>, kCliffGroups> groups;
};

// Reads texture_cliff.txt. A record that the end of the file cuts short is
// dropped with a warning. `lines`, when given, receives the line of each
// record, group 0 first.
CliffTable read_cliff_table(TableText text, std::vector<int>* lines = nullptr);
// Reads scripts_dir/texture_cliff.txt; a missing file takes the common error path.
CliffTable read_cliff_table(const std::filesystem::path& scripts_dir,
                            std::vector<int>* lines = nullptr);

}  // namespace terravel
