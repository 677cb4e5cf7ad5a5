#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"

namespace terravel {

// Paints the two-cell coast bands of the coast pairs into World::karte.
void mark_coasts(World& world, const ColourTables& tables);

}  // namespace terravel
