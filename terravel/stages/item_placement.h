#pragma once

#include <cstdint>
#include <string_view>

#include "core/world.h"
#include "scripts/item_table.h"
#include "stages/trace.h"

namespace terravel {

// What place_items may put down before it stops the compile: the items on
// map cells that the statics files of this compile can hold (their data file
// is addressed by 32-bit offsets, 7 bytes a record), and the items the store
// holds in memory. The stage counts the items as it places them and stops
// where one of these is passed, with an error naming `table_file`, the colour
// and the count reached; a table read out of step that stays within them is
// placed as it reads.
inline constexpr std::uint64_t kStaticsFileRecords = 0xFFFFFFFFu / 7;       // 613,566,756
inline constexpr std::uint64_t kItemMemoryBudget = std::uint64_t{4} << 30;  // 4 GiB
inline constexpr std::uint64_t kStoredItemBytes = 16;  // tile, altitude, hue and the link
struct ItemLimits {
  std::uint64_t in_map = UINT64_MAX;  // kStaticsFileRecords when statics files are written
  std::uint64_t stored = kItemMemoryBudget / kStoredItemBytes;
  std::string_view table_file = "scripts/items.txt";
};

// Scatters weighted random items over the free cells of the working rectangle.
void place_items(World& world, const ItemTable& table, std::int32_t item_factor,
                 const ItemLimits& limits = {});
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void place_items(World& world, const ItemTable& table, std::int32_t item_factor, Trace& trace,
                 const ItemLimits& limits = {});

}  // namespace terravel
