#pragma once

// Small helpers for the tests of the border stages and the cell sweep.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "core/world.h"
#include "scripts/transition_slot.h"
#include "test_support.h"

namespace terravel::testing {

// Paints World::karte from a picture whose top-left letter is cell (x0, y0):
// one string per row (y), one letter per column (x). '.' leaves a cell as it is.
inline void paint(World& world, int x0, int y0, std::initializer_list<std::string_view> rows,
                  const std::map<char, std::int32_t>& colours) {
  int y = y0;
  for (const std::string_view row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i)
      if (row[i] != '.') world.karte.at(x0 + static_cast<int>(i), y) = colours.at(row[i]);
    ++y;
  }
}

// The items of a cell's list, in list order.
inline std::vector<StaticItem> items_at(const World& world, int x, int y) {
  return items_of(world.statics, x, y);
}

// Twelve slots whose first values are base + slot number and that have no second value.
inline std::array<Slot, 12> numbered_slots(std::int32_t base) {
  std::array<Slot, 12> slots{};
  for (int i = 0; i < 12; ++i) slots[static_cast<std::size_t>(i)].first = base + i;
  return slots;
}

}  // namespace terravel::testing
