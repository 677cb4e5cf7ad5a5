#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/texture_groups.h"

namespace terravel {

// Gives every cell of the working rectangle a tile and an altitude from its colour.
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups);

}  // namespace terravel
