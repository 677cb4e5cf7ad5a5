#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace terravel {

inline constexpr int kMountainRings = 7;

struct MountainRecord {
  std::uint32_t colour = 0;
  std::int32_t group = 0;
  std::int32_t ignore_mapz = 0;
  std::uint32_t top_colour = 0;
  std::int32_t top_group = 0;
  std::array<std::int32_t, kMountainRings> ring_min{};
  std::array<std::int32_t, kMountainRings> ring_max{};
};

using MountainTable = std::vector<MountainRecord>;  // mountain_table, file order

// Reads scripts_dir/color_mntn.txt; a missing file takes the common error path.
MountainTable read_mountain_table(const std::filesystem::path& scripts_dir);

}  // namespace terravel
