#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"
#include "scripts/texture_groups.h"
#include "stages/trace.h"

namespace terravel {

// Turns mountain colours into ringed heights, with top colours.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups);
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups,
                     Trace& trace);

}  // namespace terravel
