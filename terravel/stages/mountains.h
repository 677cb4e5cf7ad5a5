#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"
#include "scripts/texture_groups.h"
#include "stages/trace.h"

namespace terravel {

// Turns mountain colours into ringed heights, with top colours.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups);
// The same, recording what set the cells of the trace's target.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups,
                     CellTrace& trace);
inline void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups,
                            NoTrace&) {
  raise_mountains(world, table, groups);
}

}  // namespace terravel
