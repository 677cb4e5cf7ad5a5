#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace terravel {

// One record of color_area.txt or color_coast.txt.
struct ColorRule {
  std::uint32_t colour = 0;
  std::int32_t group = 0;
  std::int32_t min_z = 0;
  std::int32_t max_z = 0;
};

struct ColourTables {
  std::vector<ColorRule> area;   // color_area_list, file order
  std::vector<ColorRule> coast;  // color_coast_list, file order (coast pairs)
};

// Reads scripts_dir/color_area.txt and scripts_dir/color_coast.txt (opening
// color_coast.txt first); a missing file takes the common error path.
ColourTables read_colour_tables(const std::filesystem::path& scripts_dir);

}  // namespace terravel
