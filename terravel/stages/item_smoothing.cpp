/*
 * Gives free map cells a border or fill item according to the rules that list the cell's colour.
 * An ItemSmoothing is built once from the rule and coast tables; a cell's colour then leads
 * through its index to an entry, and the entry to the rules to try. The overloads taking
 * coordinates or an entry narrow down to the traced one, which tries the rules in turn until the
 * cell holds a list. Rules share the cell's random sequence, so their order affects the draws as
 * well as the item.
 */
#include "stages/item_smoothing.h"

#include <algorithm>

#include "scripts/transition_slot.h"
#include "stages/coast_transitions.h"

namespace terravel {

// Both tables are kept by reference, so they must outlive the job.
ItemSmoothing::ItemSmoothing(const ItemsSmoothRules& rules,
                             const std::vector<ColorRule>& coast_colours)
    : rules_(rules), coast_(coast_colours) {
  own_.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    for (const std::int32_t colour : rules[i].own_colours)
      index_.add(colour, static_cast<std::uint32_t>(i));
    own_.emplace_back(rules[i].own_colours);
  }
  // The coast position is worked out once per colour here and read back as entry.data, so no cell
  // has to search the coast table.
  index_.finish([&](std::int32_t colour) { return coast_record_position(coast_colours, colour); });
}

void smooth_items(World& world, const ItemSmoothing& job, int x, int y) {
  // The bounds test must come before the karte read; the overloads taking an entry do not repeat
  // it.
  if (!Grid<std::int32_t>::inside(x, y)) return;
  const RuleIndex::Entry* entry = job.index().find(world.karte.at(x, y));
  if (entry) smooth_items(world, job, *entry, x, y);
}

namespace {

// One rule on cell (x, y); `index` is its position in the table, for a trace.
// The rule acts once for every place its list names the cell's colour (a
// later place only where the earlier one left the cell free); `own` (null:
// walk the list) counts those places in a long list without walking it.
template <typename Trace>
void smooth_one_item_rule(World& world, Random& rng, const std::vector<ColorRule>& coast_colours,
                          int x, int y, const ItemsSmoothRule& rule,
                          const ColourListIndex* own_index, const Neighbourhood& around,
                          std::int32_t coast_position, Trace& trace, std::size_t index) {
  const std::int32_t own = around.centre();
  const bool looked_up = own_index && !own_index->walked();
  // Walked: every place of the list, those of other colours passed by.
  std::size_t left = looked_up ? own_index->count(own) : rule.own_colours.size();
  // For own colour 7 and the list {7, 3, 7}, a walk takes three steps and passes by the 3, while a
  // lookup starts with left = 2; both make two attempts.
  for (std::size_t i = 0; left > 0; --left, ++i) {
    if ((!looked_up && rule.own_colours[i] != own) || world.statics.has_list(x, y) ||
        world.mark.at(x, y) != 0)
      continue;
    const auto differs = [own](std::int32_t c) { return c != own; };
    std::int32_t tile = 0;
    int slot = 0;
    if (!around.uniform()) {
      // There is no break, so the last matching row decides the tile, and each earlier match has
      // still called pick_slot with rng. Stopping at the first match could change both the item
      // and later draws.
      for (const BorderRow& row : kBorderRows)
        if (around.all(row.differ, row.count, differs)) {
          tile = pick_slot(rule.item_slots[static_cast<std::size_t>(row.slot)], rng);
          slot = row.slot;
        }
    }
    // This also holds when a shape matched but its slot gave tile 0.
    const bool fill = tile == 0;
    if (fill) tile = rule.item_slots[5].first;  // the fill item
    if constexpr (Trace::kOn) {
      TraceEvent step{TraceStage::item_smoothing,
                      x,
                      y,
                      TraceSource::of(Table::items_smooth, index),
                      {},
                      "own colour " + trace_colour(own) +
                          (fill ? std::string(", the fill item of slot 5: ")
                                : ", shape of slot " + std::to_string(slot) + ": ")};
      place_border_item(world, rng, coast_colours, coast_position, x, y, tile, trace, &step);
    } else {
      (void)slot, (void)fill, (void)index;
      place_border_item(world, rng, coast_colours, coast_position, x, y, tile, trace, nullptr);
    }
  }
}

}  // namespace

void smooth_items(World& world, const ItemSmoothing& job, const RuleIndex::Entry& entry, int x,
                  int y) {
  NoTrace none;
  smooth_items(world, world.rng, job, entry, x, y, none);
}

template <typename Trace>
void smooth_items(World& world, Random& rng, const ItemSmoothing& job,
                  const RuleIndex::Entry& entry, int x, int y, Trace& trace) {
  if (world.mark.at(x, y) != 0 || world.statics.has_list(x, y)) return;
  // Set once per cell, after the test for a taken cell and before the first rule, so later rules
  // draw on from where earlier ones stopped.
  random_at(rng, DrawStage::item_smoothing, x, y);
  const Neighbourhood around(world.karte, x, y);
  for (const std::uint32_t i : job.index().rules(entry)) {
    smooth_one_item_rule(world, rng, job.coast_colours(), x, y, job.rules()[i], &job.own_colours(i),
                         around, entry.data, trace, i);
    if (world.statics.has_list(x, y)) break;  // later rules find the cell occupied
  }
}

// The template body is visible only here, so a further trace type needs its own instantiation.
template void smooth_items(World&, Random&, const ItemSmoothing&, const RuleIndex::Entry&, int, int,
                           NoTrace&);
template void smooth_items(World&, Random&, const ItemSmoothing&, const RuleIndex::Entry&, int, int,
                           CellTrace&);

// Unlike smooth_items, this does not call random_at: it draws from world.rng as the caller left
// it. The null index makes the rule walk its colour list.
void smooth_item_rule(World& world, const std::vector<ColorRule>& coast_colours, int x, int y,
                      const ItemsSmoothRule& rule, const Neighbourhood& around,
                      std::int32_t coast_position) {
  NoTrace none;
  smooth_one_item_rule(world, world.rng, coast_colours, x, y, rule, nullptr, around, coast_position,
                       none, 0);
}

}  // namespace terravel
