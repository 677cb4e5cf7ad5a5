#pragma once

#include <cstdint>

#include "core/world.h"
#include "scripts/item_table.h"

namespace terravel {

// Scatters weighted random items over the free cells of the working rectangle.
void place_items(World& world, const ItemTable& table, std::int32_t item_factor);

}  // namespace terravel
