#include "stages/coast_transitions.h"

#include <algorithm>
#include <utility>

#include "core/random.h"

namespace terravel {

std::int32_t coast_record_position(const std::vector<ColorRule>& coast, std::int32_t colour) {
  for (std::size_t i = 0; i < coast.size(); ++i)
    if (coast[i].colour == static_cast<std::uint32_t>(colour)) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t coast_item_offset(Random& rng, const std::vector<ColorRule>& coast,
                               std::int32_t position) {
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < position; ++i) {
    const ColorRule& passed = coast[static_cast<std::size_t>(i)];
    offset = random_between(rng, passed.min_z, passed.max_z);
  }
  return offset;
}

void place_border_item(World& world, const std::vector<ColorRule>& coast, std::int32_t position,
                       int x, int y, std::int32_t tile) {
  const std::int32_t offset = coast_item_offset(world.rng, coast, position);
  const auto z = static_cast<std::int32_t>(static_cast<std::uint32_t>(world.mapz.at(x, y)) +
                                           static_cast<std::uint32_t>(offset));
  world.statics.replace(x, y, StaticItem{tile, z, 0});
}

CoastTransitions::CoastTransitions(const CoastRules& rules,
                                   const std::vector<ColorRule>& coast_colours)
    : rules_(rules), coast_(coast_colours) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    index_.add(rules[i].own_colour, static_cast<std::uint32_t>(i));
  index_.finish([&](std::int32_t colour) { return coast_record_position(coast_colours, colour); });
}

void apply_coast_rules(World& world, const CoastTransitions& job, int x, int y) {
  if (!Grid<std::int32_t>::inside(x, y)) return;
  const RuleIndex::Entry* entry = job.index().find(world.karte.at(x, y));
  if (!entry) return;  // no rule has this colour as its own
  apply_coast_rules(world, job, *entry, Neighbourhood(world.karte, x, y), x, y);
}

void apply_coast_rules(World& world, const CoastTransitions& job, const RuleIndex::Entry& entry,
                       const Neighbourhood& around, int x, int y) {
  random_at(world.rng, DrawStage::coast, x, y);
  for (const std::uint32_t i : job.index().rules(entry))
    apply_coast_rule(world, job.coast_colours(), x, y, job.rules()[i], around, entry.data);
}

void apply_coast_rule(World& world, const std::vector<ColorRule>& coast_colours, int x, int y,
                      const CoastRule& rule, const Neighbourhood& around,
                      std::int32_t coast_position) {
  const std::int32_t own = rule.own_colour;
  if (around.centre() != own) return;
  // Inside an area every row misses, unless the rule lists its own colour as
  // an other colour.
  if (around.uniform() && std::find(rule.other_colours.begin(), rule.other_colours.end(), own) ==
                              rule.other_colours.end())
    return;
  // The item goes to the cell itself (mode 0) or its neighbour (x+1, y+1);
  // a negative mode moves it up and left by that much.
  const int shift = rule.mode < 1 ? rule.mode : 1;
  const int item_x = x + shift, item_y = y + shift;
  const bool item_cell_inside = Grid<std::int32_t>::inside(item_x, item_y);

  std::int32_t chosen = 0;  // carries over from one other colour to the next
  for (const std::int32_t other : rule.other_colours) {
    for (const CoastRow& row : kCoastRows) {
      if (!around.all(row.other, row.other_count, [other](std::int32_t c) { return c == other; }) ||
          !around.all(row.own, row.own_count, [own](std::int32_t c) { return c == own; }))
        continue;
      world.tile.at(x, y) = static_cast<std::uint16_t>(
          pick_slot(rule.tile_slots[static_cast<std::size_t>(row.slot)], world.rng));
      chosen = pick_slot(rule.item_slots[static_cast<std::size_t>(row.slot)], world.rng);
      if (row.random_z) {
        const std::int32_t z = random_between(world.rng, row.z_low, row.z_high);
        if (rule.mode != 2) world.z.set(x, y, z);
      } else {
        world.z.set(x, y, row.z_low);
      }
      if (row.mark) world.mark.set(x, y, true);
    }
    if (chosen != 0 && item_cell_inside)
      place_border_item(world, coast_colours, coast_position, item_x, item_y, chosen);
  }
}

}  // namespace terravel
