#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "scripts/table_text.h"
#include "scripts/transition_slot.h"

namespace terravel {

struct CoastRule {
  std::int32_t own_colour = 0;
  std::int32_t spare = 0;
  std::array<Slot, 12> item_slots{};
  std::vector<std::int32_t> other_colours;
  std::int32_t mode = 0;
  std::array<Slot, 12> tile_slots{};
};

using CoastRules = std::vector<CoastRule>;  // coast_rules, file order

// Reads ite_tex_coast.txt. `lines`, when given, receives the line of each
// record's title.
CoastRules read_coast_rules(TableText text, std::vector<int>* lines = nullptr);
// Reads scripts_dir/ite_tex_coast.txt; a missing file takes the common error path.
CoastRules read_coast_rules(const std::filesystem::path& scripts_dir,
                            std::vector<int>* lines = nullptr);

}  // namespace terravel
