#pragma once

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/smoothing_tables.h"
#include "stages/cliffs.h"
#include "stages/coast_transitions.h"
#include "stages/trace.h"

namespace terravel {

// The combined sweep over the working rectangle, x outer and y inner: on each
// cell coast transitions, texture smoothing, cliffs and item smoothing, in this
// order, before the next cell.
void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs);
// The same, recording what set the cells of the trace's target.
void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs, CellTrace& trace);
inline void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                           const TextureSmoothRules& texture_rules,
                           const ItemsSmoothRules& item_rules, const CliffTable& cliffs, NoTrace&) {
  run_cell_sweep(world, colours, coast_rules, texture_rules, item_rules, cliffs);
}

}  // namespace terravel
