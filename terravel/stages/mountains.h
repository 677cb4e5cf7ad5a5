#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"
#include "scripts/texture_groups.h"

namespace terravel {

// Turns mountain colours into ringed heights, with top colours.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups);

}  // namespace terravel
