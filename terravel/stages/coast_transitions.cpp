/*
 * Rewrites the tile, altitude, mark and border item of a cell from the rules listed for its
 * colour. A lookup by own colour gives an index entry with the rule numbers and the colour's place
 * in the coast list, and each rule then compares the shapes of kCoastRows with the colours around
 * the cell. Matches write straight into the world, so a later one overwrites an earlier one.
 * Tiles, items, altitudes and item offsets all draw from one generator, which makes the order of
 * the draws part of the result.
 */
#include "stages/coast_transitions.h"

#include <algorithm>
#include <utility>

#include "core/random.h"
#include "scripts/transition_slot.h"

namespace terravel {

std::int32_t coast_record_position(const std::vector<ColorRule>& coast, std::int32_t colour) {
  for (std::size_t i = 0; i < coast.size(); ++i)
    if (coast[i].colour == static_cast<std::uint32_t>(colour)) return static_cast<std::int32_t>(i);
  // With -1 the loop in coast_item_offset runs no turn, so a colour without a record is handled
  // like the first record.
  return -1;
}

std::int32_t coast_item_offset(Random& rng, const std::vector<ColorRule>& coast,
                               std::int32_t position) {
  std::int32_t offset = 0;
  // `position` must come from this same list, as it is not checked against the size. For position
  // 2 with altitude ranges 0 to 4 and 10 to 12, both records are drawn but only the draw for 10
  // and 12 is returned, not a sum.
  for (std::int32_t i = 0; i < position; ++i) {
    const ColorRule& passed = coast[static_cast<std::size_t>(i)];
    // The overwritten draws still matter: leaving them out would shift what the generator gives to
    // later draws.
    offset = random_between(rng, passed.min_z, passed.max_z);
  }
  return offset;
}

void place_border_item(World& world, const std::vector<ColorRule>& coast, std::int32_t position,
                       int x, int y, std::int32_t tile) {
  NoTrace none;
  place_border_item(world, world.rng, coast, position, x, y, tile, none, nullptr);
}

template <typename Trace>
void place_border_item(World& world, Random& rng, const std::vector<ColorRule>& coast,
                       std::int32_t position, int x, int y, std::int32_t tile, Trace& trace,
                       TraceEvent* step) {
  const std::int32_t offset = coast_item_offset(rng, coast, position);
  // Added as unsigned so that an overflow wraps instead of being undefined; mapz -5 with offset 3
  // still gives -2.
  const auto z = static_cast<std::int32_t>(static_cast<std::uint32_t>(world.mapz.at(x, y)) +
                                           static_cast<std::uint32_t>(offset));
  world.statics.replace(x, y, StaticItem{tile, z, 0});
  if constexpr (Trace::kOn) {
    // The item is already placed here, so the trace decides only about the report. A tracing
    // caller must pass a non-null `step`.
    if (!trace.wants(x, y)) return;
    step->x = x;
    step->y = y;
    step->what += "item " + trace_tile(tile) + " (replacing the cell's items) at altitude " +
                  std::to_string(z) + " = mapz " + std::to_string(world.mapz.at(x, y)) +
                  " + offset ";
    // The record at position - 1 is the last one passed, whose draw is the offset that was kept.
    if (position > 0) {
      const ColorRule& passed = coast[static_cast<std::size_t>(position - 1)];
      step->what += trace_drawn(offset, passed.min_z, passed.max_z) + " (color_coast.txt record " +
                    std::to_string(position) + ", colour " + trace_colour(passed.colour) + ")";
    } else {
      step->what += "0";
    }
    trace.add(std::move(*step));
  }
}

// The template's body stands in this source file, so each trace type used elsewhere needs an
// instantiation here.
template void place_border_item(World&, Random&, const std::vector<ColorRule>&, std::int32_t, int,
                                int, std::int32_t, NoTrace&, TraceEvent*);
template void place_border_item(World&, Random&, const std::vector<ColorRule>&, std::int32_t, int,
                                int, std::int32_t, CellTrace&, TraceEvent*);

// Both tables are held by reference and must outlive this object. The coast position is looked up
// while the index is built, which spares a search of the list for each cell.
CoastTransitions::CoastTransitions(const CoastRules& rules,
                                   const std::vector<ColorRule>& coast_colours)
    : rules_(rules), coast_(coast_colours) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    index_.add(rules[i].own_colour, static_cast<std::uint32_t>(i));
  // Inside an area a rule acts only when it lists its own colour as an other one.
  index_.finish([&](std::int32_t colour) { return coast_record_position(coast_colours, colour); },
                [&](std::int32_t colour, std::uint32_t rule) {
                  const std::vector<std::int32_t>& others = rules[rule].other_colours;
                  return std::find(others.begin(), others.end(), colour) != others.end();
                });
}

void apply_coast_rules(World& world, const CoastTransitions& job, int x, int y) {
  // Must come before the colour is read, since (x, y) may lie off the grid.
  if (!Grid<std::int32_t>::inside(x, y)) return;
  const RuleIndex::Entry* entry = job.index().find(world.karte.at(x, y));
  if (!entry) return;  // no rule has this colour as its own
  // One neighbourhood serves all the rules of the cell, because applying them changes no colours.
  apply_coast_rules(world, job, *entry, Neighbourhood(world.karte, x, y), x, y);
}

void apply_coast_rules(World& world, const CoastTransitions& job, const RuleIndex::Entry& entry,
                       const Neighbourhood& around, int x, int y) {
  NoTrace none;
  apply_coast_rules(world, world.rng, job, entry, around, x, y, none);
}

namespace {

// One rule on cell (x, y); `index` is its position in the table, for a trace.
template <typename Trace>
void apply_one_coast_rule(World& world, Random& rng, const std::vector<ColorRule>& coast_colours,
                          int x, int y, const CoastRule& rule, const Neighbourhood& around,
                          std::int32_t coast_position, Trace& trace, std::size_t index) {
  const std::int32_t own = rule.own_colour;
  // Also covers apply_coast_rule, whose caller may pass a rule for another colour.
  if (around.centre() != own) return;
  // Inside an area every row misses, unless the rule lists its own colour as
  // an other colour.
  if (around.uniform() && std::find(rule.other_colours.begin(), rule.other_colours.end(), own) ==
                              rule.other_colours.end())
    return;
  // The item goes to the cell itself (mode 0) or its neighbour (x+1, y+1);
  // a negative mode moves it up and left by that much.
  const int shift = rule.mode < 1 ? rule.mode : 1;
  // At (10, 10), mode -2 gives (8, 8), mode 0 gives (10, 10), and modes 1 and 2 both give (11,
  // 11).
  const int item_x = x + shift, item_y = y + shift;
  const bool item_cell_inside = Grid<std::int32_t>::inside(item_x, item_y);

  std::int32_t chosen = 0;  // carries over from one other colour to the next
  for (const std::int32_t other : rule.other_colours) {
    for (const CoastRow& row : kCoastRows) {
      // There is no break after a match: every row that fits takes its draws and writes, and the
      // last one decides.
      if (!around.all(row.other, row.other_count, [other](std::int32_t c) { return c == other; }) ||
          !around.all(row.own, row.own_count, [own](std::int32_t c) { return c == own; }))
        continue;
      const Slot& tile_slot = rule.tile_slots[static_cast<std::size_t>(row.slot)];
      world.tile.at(x, y) = static_cast<std::uint16_t>(pick_slot(tile_slot, rng));
      // Drawn even when the item's cell is off the grid, so the draws that follow do not depend on
      // it.
      chosen = pick_slot(rule.item_slots[static_cast<std::size_t>(row.slot)], rng);
      std::int32_t drawn = row.z_low;
      if (row.random_z) {
        const std::int32_t z = random_between(rng, row.z_low, row.z_high);
        drawn = z;
        // Mode 2 takes the draw but keeps the cell's altitude; a row with a fixed altitude writes
        // it in every mode.
        if (rule.mode != 2) world.z.set(x, y, z);
      } else {
        world.z.set(x, y, row.z_low);
      }
      // Marks are only set here, never cleared; item placement later passes over marked cells.
      if (row.mark) world.mark.set(x, y, true);
      if constexpr (Trace::kOn) {
        if (trace.wants(x, y)) {
          std::string what = "own colour " + trace_colour(own) + " beside " + trace_colour(other) +
                             ", shape of slot " + std::to_string(row.slot) + ": tile " +
                             trace_tile(world.tile.at(x, y));
          if (tile_slot.second != 0)
            what += " (drawn from " + trace_tile(tile_slot.first) + " or " +
                    trace_tile(tile_slot.second) + ")";
          if (row.random_z && rule.mode == 2)
            what +=
                ", altitude " + trace_drawn(drawn, row.z_low, row.z_high) + " not kept (mode 2)";
          else
            what += ", altitude " + trace_drawn(drawn, row.z_low, row.z_high);
          if (row.mark) what += ", marked";
          trace.add({TraceStage::coast,
                     x,
                     y,
                     TraceSource::of(Table::ite_tex_coast, index),
                     {},
                     std::move(what)});
        }
      }
    }
    // Stands after the row loop, so one other colour places at most one item, that of its last
    // match. If no row matched, the tile chosen for an earlier colour is placed again with new
    // offset draws.
    if (chosen == 0 || !item_cell_inside) continue;
    if constexpr (Trace::kOn) {
      // The zero coordinates are filled in by place_border_item, as the item's cell can differ
      // from (x, y).
      TraceEvent step{TraceStage::coast,
                      0,
                      0,
                      TraceSource::of(Table::ite_tex_coast, index),
                      {},
                      "own colour " + trace_colour(own) + " beside " + trace_colour(other) +
                          ", the item slot of cell (" + std::to_string(x) + ", " +
                          std::to_string(y) + "): "};
      place_border_item(world, rng, coast_colours, coast_position, item_x, item_y, chosen, trace,
                        &step);
    } else {
      place_border_item(world, rng, coast_colours, coast_position, item_x, item_y, chosen, trace,
                        nullptr);
    }
  }
}

}  // namespace

template <typename Trace>
void apply_coast_rules(World& world, Random& rng, const CoastTransitions& job,
                       const RuleIndex::Entry& entry, const Neighbourhood& around, int x, int y,
                       Trace& trace) {
  // Called once per cell, before the loop, so that its rules share one run of draws; with local
  // draws, a call per rule would start each from the same values again.
  random_at(rng, DrawStage::coast, x, y);
  for (const std::uint32_t i : job.index().rules(entry))
    apply_one_coast_rule(world, rng, job.coast_colours(), x, y, job.rules()[i], around, entry.data,
                         trace, i);
}

template void apply_coast_rules(World&, Random&, const CoastTransitions&, const RuleIndex::Entry&,
                                const Neighbourhood&, int, int, NoTrace&);
template void apply_coast_rules(World&, Random&, const CoastTransitions&, const RuleIndex::Entry&,
                                const Neighbourhood&, int, int, CellTrace&);

// Does not call random_at, so the draws go on from wherever world.rng stands.
void apply_coast_rule(World& world, const std::vector<ColorRule>& coast_colours, int x, int y,
                      const CoastRule& rule, const Neighbourhood& around,
                      std::int32_t coast_position) {
  NoTrace none;
  apply_one_coast_rule(world, world.rng, coast_colours, x, y, rule, around, coast_position, none,
                       0);
}

}  // namespace terravel
