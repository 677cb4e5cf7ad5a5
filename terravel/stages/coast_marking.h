#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"

namespace terravel {

// Paints the two-cell coast bands of the coast pairs into karte_grid.
void mark_coasts(World& world, const ColourTables& tables);

}  // namespace terravel
