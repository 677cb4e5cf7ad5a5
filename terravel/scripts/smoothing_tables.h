#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "scripts/transition_slot.h"

namespace terravel {

struct TextureSmoothRule {
  std::vector<std::int32_t> own_colours;
  std::vector<std::int32_t> other_colours;  // 0 = any colour other than the own one
  std::int32_t mode = 0;
  std::array<Slot, 12> tile_slots{};
};

struct ItemsSmoothRule {
  std::vector<std::int32_t> own_colours;
  std::array<Slot, 12> item_slots{};
};

using TextureSmoothRules = std::vector<TextureSmoothRule>;
using ItemsSmoothRules = std::vector<ItemsSmoothRule>;

// Read scripts_dir/texture_smooth.txt and scripts_dir/items_smooth.txt; a
// missing file takes the common error path.
TextureSmoothRules read_texture_smooth_rules(const std::filesystem::path& scripts_dir);
ItemsSmoothRules read_items_smooth_rules(const std::filesystem::path& scripts_dir);

}  // namespace terravel
