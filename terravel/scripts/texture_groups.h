#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/random.h"

namespace terravel {

inline constexpr int kMaxGroupTiles = 30;

struct TextureGroup {
  std::int32_t id = 0;
  std::int32_t count = 0;  // tiles kept, 0..30
  std::array<std::int32_t, kMaxGroupTiles> tiles{};
};

struct TextureGroups {
  std::vector<TextureGroup> groups;  // texture_groups, file order
};

class TextReader;

// Reads scripts_dir/texture_area.txt; a missing file takes the common error path.
TextureGroups read_texture_groups(const std::filesystem::path& scripts_dir);
// Reads the groups from an open reader.
TextureGroups read_texture_groups(TextReader& in);

// A random tile of the first group with this id (one draw when it holds two or
// more tiles); 0 when no group has the id or the group is empty.
std::int32_t pick_group_tile(const TextureGroups& groups, std::int32_t group_id, Random& rng);

// The two halves of pick_group_tile, for loops that resolve a group id once and
// pick many times: the first group with the id (null when there is none), and a
// random tile of a group (0 for null or an empty group, one draw for two or more
// tiles).
const TextureGroup* find_group(const TextureGroups& groups, std::int32_t group_id);
std::int32_t pick_tile(const TextureGroup* group, Random& rng);

}  // namespace terravel
