#pragma once

#include <cstdint>
#include <string_view>

#include "core/world.h"
#include "scripts/item_table.h"
#include "stages/trace.h"

namespace terravel {

// Scatters weighted random items over the free cells of the working rectangle.
void place_items(World& world, const ItemTable& table, std::int32_t item_factor);
// The same, recording what set the cells of the trace's target.
void place_items(World& world, const ItemTable& table, std::int32_t item_factor, CellTrace& trace);
inline void place_items(World& world, const ItemTable& table, std::int32_t item_factor, NoTrace&) {
  place_items(world, table, item_factor);
}

// How many items place_items could put down at most: every block of a free
// cell's colour placing its largest choice. `allowed`: what the table allows,
// the map's cells times its deepest stack (the most tiles one choice puts
// down). `colour`: the colour whose blocks account for the most.
struct ItemLoad {
  std::uint64_t most = 0;
  std::uint64_t allowed = 0;
  std::int32_t colour = 0;
  std::uint64_t colour_most = 0;
  std::size_t colour_blocks = 0;
};
ItemLoad item_load(const World& world, const ItemTable& table);

// Before the stage runs: when the table would place more items than it
// allows (garbage read as records, most often, which a run would take hours
// to place), an error naming `table_file` on standard error, and the common
// error path. A table that fits passes without a word.
void check_item_load(const World& world, const ItemTable& table, std::string_view table_file);

}  // namespace terravel
