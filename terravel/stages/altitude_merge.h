#pragma once

#include "core/world.h"
#include "scripts/mountain_table.h"
#include "stages/trace.h"

namespace terravel {

// Adds World::mapz to World::z, with the ignore_mapz exemption and the cap.
void merge_altitude(World& world, const MountainTable& table);
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void merge_altitude(World& world, const MountainTable& table, Trace& trace);

}  // namespace terravel
