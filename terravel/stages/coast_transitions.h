#pragma once

#include <cstdint>
#include <vector>

#include "core/world.h"
#include "scripts/coast_rules.h"
#include "scripts/colour_tables.h"
#include "stages/neighbour_patterns.h"
#include "stages/trace.h"

namespace terravel {

// Items that coast transitions and item smoothing place take their altitude
// from the cell's mapz value plus an offset from color_coast_list: the value
// drawn over the altitude range of the record just before the first record of
// the item's colour, with a draw for every record passed on the way there.

// Where the first record of `colour` stands in color_coast_list; -1 when there is none.
std::int32_t coast_record_position(const std::vector<ColorRule>& coast, std::int32_t colour);

// The offset for an item whose colour has its first record at `position`. The
// first record, or none at all (-1), gives 0 without a draw.
std::int32_t coast_item_offset(Random& rng, const std::vector<ColorRule>& coast,
                               std::int32_t position);

// Gives cell (x, y) a new list of one item, hue 0, at the cell's mapz value
// plus coast_item_offset; the cell's old list is dropped.
void place_border_item(World& world, const std::vector<ColorRule>& coast, std::int32_t position,
                       int x, int y, std::int32_t tile);
// The same, drawing from `rng`; a trace that wants the cell gets `step` (null
// for NoTrace) with the item's words added (NoTrace and CellTrace).
template <typename Trace>
void place_border_item(World& world, Random& rng, const std::vector<ColorRule>& coast,
                       std::int32_t position, int x, int y, std::int32_t tile, Trace& trace,
                       TraceEvent* step);

// The coast rules of one compile job, indexed by own colour; each index entry
// carries the colour's color_coast position.
class CoastTransitions {
 public:
  CoastTransitions(const CoastRules& rules, const std::vector<ColorRule>& coast_colours);

  const CoastRules& rules() const { return rules_; }
  const std::vector<ColorRule>& coast_colours() const { return coast_; }
  const RuleIndex& index() const { return index_; }

 private:
  const CoastRules& rules_;
  const std::vector<ColorRule>& coast_;
  RuleIndex index_;
};

// Runs every rule on cell (x, y), in file order.
void apply_coast_rules(World& world, const CoastTransitions& job, int x, int y);
// The same, for a cell of the map whose colour's index entry and
// neighbourhood the caller has at hand.
void apply_coast_rules(World& world, const CoastTransitions& job, const RuleIndex::Entry& entry,
                       const Neighbourhood& around, int x, int y);
// The same with a trace (NoTrace and CellTrace), drawing from `rng` (the
// world's, or a copy of it for a column worked on another thread).
template <typename Trace>
void apply_coast_rules(World& world, Random& rng, const CoastTransitions& job,
                       const RuleIndex::Entry& entry, const Neighbourhood& around, int x, int y,
                       Trace& trace);

// One rule on cell (x, y). `around` holds the colours around the cell and
// `coast_position` the color_coast position of the rule's own colour.
void apply_coast_rule(World& world, const std::vector<ColorRule>& coast_colours, int x, int y,
                      const CoastRule& rule, const Neighbourhood& around,
                      std::int32_t coast_position);

}  // namespace terravel
