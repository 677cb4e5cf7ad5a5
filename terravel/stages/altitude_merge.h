#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"

namespace terravel {

// Adds World::mapz to World::z, with the ignore_mapz exemption and the cap.
void merge_altitude(World& world, const MountainTable& table);

}  // namespace terravel
