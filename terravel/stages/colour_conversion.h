#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/texture_groups.h"
#include "stages/trace.h"

namespace terravel {

// Gives every cell of the working rectangle a tile and an altitude from its colour.
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups);
// The same, recording what set the cells of the trace's target.
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups,
                     CellTrace& trace);
inline void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups,
                            NoTrace&) {
  convert_colours(world, tables, groups);
}

}  // namespace terravel
