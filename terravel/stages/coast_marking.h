#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "stages/trace.h"

namespace terravel {

// Paints the two-cell coast bands of the coast pairs into World::karte.
void mark_coasts(World& world, const ColourTables& tables);
// The same with a trace (NoTrace, or a CellTrace recording the cells of its
// target whose colour it changes).
template <StageTrace Trace>
void mark_coasts(World& world, const ColourTables& tables, Trace& trace);

}  // namespace terravel
