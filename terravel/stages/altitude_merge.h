#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"
#include "stages/trace.h"

namespace terravel {

// Adds World::mapz to World::z, with the ignore_mapz exemption and the cap.
void merge_altitude(World& world, const MountainTable& table);
// The same, recording what set the cells of the trace's target.
void merge_altitude(World& world, const MountainTable& table, CellTrace& trace);
inline void merge_altitude(World& world, const MountainTable& table, NoTrace&) {
  merge_altitude(world, table);
}

}  // namespace terravel
