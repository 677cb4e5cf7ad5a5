#pragma once

#include "core/world.h"
#include "scripts/cliff_table.h"
#include "stages/trace.h"

namespace terravel {

// The cliff stage for a cell of the cliff colour: altitude 0 and the tile that
// fits its cliff neighbours and the colours beside them.
void place_cliff_cell(World& world, const CliffTable& table, int x, int y);
// The same with a trace (NoTrace and CellTrace), drawing from `rng`.
template <typename Trace>
void place_cliff_cell(World& world, Random& rng, const CliffTable& table, int x, int y,
                      Trace& trace);

// The cliff stage for one cell of the working rectangle. Inline so that the
// per-cell sweep pays one comparison for the many cells of other colours.
inline void place_cliffs(World& world, const CliffTable& table, int x, int y) {
  if (world.karte.at(x, y) == table.cliff_colour) place_cliff_cell(world, table, x, y);
}
template <typename Trace>
inline void place_cliffs(World& world, Random& rng, const CliffTable& table, int x, int y,
                         Trace& trace) {
  if (world.karte.at(x, y) == table.cliff_colour) place_cliff_cell(world, rng, table, x, y, trace);
}

}  // namespace terravel
