#pragma once

// How far an edit of the bitmaps reaches with local draws, for compile
// --incremental: which cells of a compile over a window of the map can differ
// from what the world's files hold, and whether the window computed every one
// of them as a compile of the whole map would.
//
// Two kinds of cells are marked over the window, one pass in the cell sweep's
// order (x ascending, y ascending within a column):
//  - cells that can differ from the last compile: those within kColourReach of
//    a changed block of karte.bmp, those of a changed block of mapz.bmp, and
//    every cell whose texture smoothing can average the altitude of an
//    earlier cell of the sweep that can differ; then the cells of a block
//    whose add-file records changed (the add-file writes fixed cells after
//    every stage that reads cells, so they reach no further);
//  - cells the window may have got wrong: those within kColourReach of an
//    edge of the window that is not an edge of the compiled rectangle (they
//    read colours, marks and altitudes the window did not compute), and every
//    cell whose smoothing can average the altitude of an earlier such cell.
// Items lie up to the item reach from the cells whose values they read. The
// window is enough when the rectangle to write (the cells that can differ,
// grown by the item reach) and the cells its items read hold no cell of the
// second kind.

#include <cstdint>
#include <span>
#include <vector>

#include "core/world.h"
#include "scripts/coast_rules.h"
#include "scripts/item_table.h"
#include "scripts/mountain_table.h"
#include "scripts/smoothing_tables.h"
#include "stages/reach.h"
#include "stages/texture_smoothing.h"

namespace terravel {

// What the marking takes from the rule tables.
class ReachRules {
 public:
  ReachRules(const TextureSmoothRules& texture_rules, const CoastRules& coast_rules,
             const ItemTable& items);

  // How far from a cell the items that depend on its colours and altitude
  // may lie: coast items 1 cell down and right or -mode up and left; an item
  // choice's parts at their offsets, standing on the 2 x 2 cells at its first
  // part.
  std::int32_t item_reach() const { return item_reach_; }

  // The earlier cells of the sweep whose altitude the texture smoothing of
  // cell (x, y) may average, given the colours around it: at most four,
  // written to `out`; returns their count. A superset of what the stage
  // reads: every row of the border test whose neighbours do not have the
  // cell's colour, of every rule naming the colour that sets altitudes.
  int earlier_reads(const World& world, int x, int y, Offset out[4]) const;

 private:
  TextureSmoothing textures_;
  // Per rule: whether it sets altitudes (mode 1 or more), and whether it also
  // names its own colours as other colours (then every row can match).
  std::vector<bool> sets_altitude_, any_row_;
  std::int32_t item_reach_ = 1;
};

// The edges of a window.
enum class WindowSide { left, right, top, bottom };
inline constexpr WindowSide kWindowSides[4] = {WindowSide::left, WindowSide::right, WindowSide::top,
                                               WindowSide::bottom};

// The verdict on a window after the stages ran over it.
struct WindowVerdict {
  bool enough = false;               // the window computed every cell to write correctly
  Rect written{0, 0, 0, 0};          // the cells that may differ (empty: none)
  std::int64_t differing_cells = 0;  // the cells marked as may differ
  // Not enough: the edges past which the window must grow (the cells to write
  // or their items reach past them, or may be wrong from what lies past them).
  std::vector<WindowSide> grow;
};

// Judges `window` (inside `compiled`, the rectangle the world is compiled
// over) after the stages ran over it in `world`: `colours` and `altitudes`
// are the changed blocks of karte.bmp and mapz.bmp as cell rectangles,
// `patches` the blocks whose add-file records changed.
WindowVerdict judge_window(const World& world, const ReachRules& rules, const Rect& compiled,
                           const Rect& window, std::span<const Rect> colours,
                           std::span<const Rect> altitudes, std::span<const Rect> patches = {});

// The window grown to twice its width and height about its centre, inside
// `compiled`.
Rect doubled_window(const Rect& window, const Rect& compiled);

// The window to judge after `window` was not enough: the doubled window,
// or, once that passes a quarter of `compiled`, the whole of it, which the
// incremental compile makes a full compile. Windows are judged before any
// stage runs (from the painted colours alone), so a run that needs a larger
// window costs little more than the window it ends in; past a quarter, the
// windows still to judge and the region update's reading of the existing
// files would be spent on what a full compile does anyway.
inline constexpr std::int64_t kWholeWindowFrom = 4;  // a quarter
Rect next_window(const Rect& window, const Rect& compiled);
// The same, grown only past `sides` (every side when there is none): by the
// window's larger extent past a side whose opposite side does not grow, by
// half of it where both do (as doubled_window). A run of texture smoothing
// that leaves the window one way makes it grow that way.
Rect next_window(const Rect& window, const Rect& compiled, std::span<const WindowSide> sides);

// `r` grown by `by` cells on every side, then clipped to `inside`.
Rect grown_rect(const Rect& r, std::int32_t by, const Rect& inside);

}  // namespace terravel
