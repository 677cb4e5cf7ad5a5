#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "stages/trace.h"

namespace terravel {

// Paints the two-cell coast bands of the coast pairs into World::karte.
void mark_coasts(World& world, const ColourTables& tables);
// The same, recording the cells of the trace's target whose colour it changes.
void mark_coasts(World& world, const ColourTables& tables, CellTrace& trace);
inline void mark_coasts(World& world, const ColourTables& tables, NoTrace&) {
  mark_coasts(world, tables);
}

}  // namespace terravel
