#pragma once

#include <vector>

#include "app/viewer/view_world.h"
#include "core/world.h"

namespace terravel::viewer {

// The side of the squares of cells a change is told by: a tile's worth of
// cells at zoom 0.
inline constexpr int kChangeRegion = 256;

// Where two views of a world differ in anything a tile or a cell's panel
// shows: tile ids, altitudes, colours, the painted colours, the items, the
// changes against the older world. One rectangle per square of
// kChangeRegion cells that holds a difference, the smallest around its
// differing cells, square by square (x outer); the whole map when a layer
// is there in one view and not in the other. Both views' `rest` must be
// ready.
std::vector<Rect> changed_cells(const ViewWorld& before, const ViewWorld& after);

}  // namespace terravel::viewer
