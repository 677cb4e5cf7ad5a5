#pragma once

#include <vector>

#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/smoothing_tables.h"
#include "stages/coast_transitions.h"
#include "stages/neighbour_patterns.h"
#include "stages/trace.h"

namespace terravel {

// The item-smoothing rules of one compile job, indexed by own colour; each
// index entry carries the colour's color_coast position.
class ItemSmoothing {
 public:
  ItemSmoothing(const ItemsSmoothRules& rules, const std::vector<ColorRule>& coast_colours);

  const ItemsSmoothRules& rules() const { return rules_; }
  const std::vector<ColorRule>& coast_colours() const { return coast_; }
  const RuleIndex& index() const { return index_; }
  // Rule i's own colours, looked up where they are long.
  const ColourListIndex& own_colours(std::size_t i) const { return own_[i]; }

 private:
  const ItemsSmoothRules& rules_;
  const std::vector<ColorRule>& coast_;
  RuleIndex index_;
  std::vector<ColourListIndex> own_;
};

// Gives a free cell (no list, no mark) of a listed colour one item, from the
// first rule in file order that lists its colour.
void smooth_items(World& world, const ItemSmoothing& job, int x, int y);
// The same, for a cell of the map whose colour's index entry the caller has at hand.
void smooth_items(World& world, const ItemSmoothing& job, const RuleIndex::Entry& entry, int x,
                  int y);
// The same with a trace (NoTrace and CellTrace), drawing from `rng`.
template <typename Trace>
void smooth_items(World& world, Random& rng, const ItemSmoothing& job,
                  const RuleIndex::Entry& entry, int x, int y, Trace& trace);

// smooth_items for a cell whose eight neighbours all share its colour: the
// first rule of its colour gives it that rule's fill item (no shape matches
// inside an area), drawing only the item's altitude offset.
inline void smooth_items_inside(World& world, Random& rng, const ItemSmoothing& job,
                                const RuleIndex::Entry& entry, int x, int y) {
  if (world.mark.at(x, y) != 0 || world.statics.has_list(x, y)) return;
  random_at(rng, DrawStage::item_smoothing, x, y);
  const ItemsSmoothRule& rule = job.rules()[job.index().rules(entry).front()];
  NoTrace none;
  place_border_item(world, rng, job.coast_colours(), entry.data, x, y, rule.item_slots[5].first,
                    none, nullptr);
}

// One rule on cell (x, y); `around` holds the colours around the cell and
// `coast_position` the color_coast position of the cell's colour.
void smooth_item_rule(World& world, const std::vector<ColorRule>& coast_colours, int x, int y,
                      const ItemsSmoothRule& rule, const Neighbourhood& around,
                      std::int32_t coast_position);

}  // namespace terravel
