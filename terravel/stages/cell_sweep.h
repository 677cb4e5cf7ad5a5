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
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs, Trace& trace);

}  // namespace terravel
