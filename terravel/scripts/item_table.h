#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "scripts/table_text.h"

namespace terravel {

struct ItemPart {
  std::int32_t tile = 0;
  std::int32_t z_offset = 0;
  std::int32_t hue = 0;
  std::int32_t dx = 0, dy = 0;
};

struct ItemChoice {
  std::int32_t weight = 0;
  std::vector<ItemPart> parts;
};

struct ItemBlock {
  std::int32_t colour = 0;
  std::vector<ItemChoice> choices;
  bool out_of_step = false;  // read after the reading of its file went out of step
};

using ItemTable = std::vector<ItemBlock>;  // item_table, file order

// Reads items.txt. `lines`, when given, receives the line of each block's colour.
ItemTable read_item_table(TableText text, std::vector<int>* lines = nullptr);
// Reads scripts_dir/items.txt; a missing file takes the common error path.
ItemTable read_item_table(const std::filesystem::path& scripts_dir,
                          std::vector<int>* lines = nullptr);

}  // namespace terravel
