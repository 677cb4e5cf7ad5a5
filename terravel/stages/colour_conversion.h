#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/texture_groups.h"
#include "stages/trace.h"

namespace terravel {

// Gives every cell of the working rectangle a tile and an altitude from its colour.
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups);
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups,
                     Trace& trace);

}  // namespace terravel
