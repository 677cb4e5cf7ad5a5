#pragma once

// How far the stages read and write around a cell: the one place for these
// numbers, for the incremental compile (app/compile/edit_reach.h) and for the cell
// sweep on two threads.

#include "scripts/mountain_table.h"

namespace terravel {

// Coast marking reads colours 2 cells away, the mountains' rings 12 cells.
inline constexpr int kCoastMarkReach = 2;
inline constexpr int kMountainReach = 2 * (kMountainRings - 1);

// The cell sweep (coast transitions, texture smoothing, cliffs and item
// smoothing on each cell in turn) reads the colours of the 8 neighbours and,
// for texture smoothing's mean, the altitudes of two opposite neighbours; it
// writes the tile, altitude and mark of the cell itself. Its items go to the
// cell, to (x + 1, y + 1), or up and left by a negative coast mode: to a cell
// the sweep has passed or to the next column's next row, never further ahead.
inline constexpr int kSweepReach = 1;

// How far a changed colour reaches the tiles and altitudes, besides the runs
// of texture smoothing.
inline constexpr int kColourReach = kCoastMarkReach + kMountainReach + kSweepReach;

// The rows a column of the sweep on one thread keeps behind the column before
// it on another, so that every cell sees the cells of that column as one
// thread leaves them: cell (x, y) reads altitudes of column x - 1 up to row
// y + kSweepReach, which must be written, and column x - 1 reads the altitudes
// of column x up to kSweepReach rows above its row, which must not be yet.
// Items going up and left land in columns further ahead still; the one going
// to (x + 1, y + 1) lands before the next column gets there. So column x may
// work on row y once column x - 1 has done its rows up to y + kSweepLag - 1.
inline constexpr int kSweepLag = 2 * kSweepReach;

}  // namespace terravel
