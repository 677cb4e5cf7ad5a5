#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"

namespace terravel {

// Adds mapz_grid to z_grid, with the ignore_mapz exemption and the cap.
void merge_altitude(World& world, const MountainTable& table);

}  // namespace terravel
