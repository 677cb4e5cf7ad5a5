#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/random.h"
#include "scripts/table_text.h"

namespace terravel {

inline constexpr int kMaxGroupTiles = 30;

struct TextureGroup {
  std::int32_t id = 0;
  std::int32_t count = 0;  // tiles kept, 0..30
  std::array<std::int32_t, kMaxGroupTiles> tiles{};
  // The file gave a count below 0: no tiles are kept, but a pick from 1 to
  // that count spans more than one value and so still takes one draw.
  bool negative_count = false;
};

struct TextureGroups {
  std::vector<TextureGroup> groups;  // texture_groups, file order
};

// Reads texture_area.txt. `lines`, when given, receives the line of each group's id.
TextureGroups read_texture_groups(TableText text, std::vector<int>* lines = nullptr);
// Reads scripts_dir/texture_area.txt; a missing file takes the common error path.
TextureGroups read_texture_groups(const std::filesystem::path& scripts_dir,
                                  std::vector<int>* lines = nullptr);

// A random tile of the first group with this id (one draw when it holds two or
// more tiles); 0 when no group has the id or the group is empty, and 0 after one
// draw when its count was negative.
std::int32_t pick_group_tile(const TextureGroups& groups, std::int32_t group_id, Random& rng);

// The two halves of pick_group_tile, for loops that resolve a group id once and
// pick many times: the first group with the id (null when there is none), and a
// random tile of a group (0 for null or an empty group, one draw for two or more
// tiles; a negative count gives 0 after one draw).
const TextureGroup* find_group(const TextureGroups& groups, std::int32_t group_id);
std::int32_t pick_tile(const TextureGroup* group, Random& rng);
// The draws pick_tile(group, rng) takes.
int pick_tile_draws(const TextureGroup* group);

}  // namespace terravel
