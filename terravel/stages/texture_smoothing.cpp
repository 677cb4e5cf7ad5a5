#include "stages/texture_smoothing.h"

#include "core/random.h"
#include "scripts/transition_slot.h"

namespace terravel {

TextureSmoothing::TextureSmoothing(const TextureSmoothRules& rules) : rules_(rules) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    for (const std::int32_t colour : rules[i].own_colours)
      index_.add(colour, static_cast<std::uint32_t>(i));
  index_.finish();
}

void smooth_textures(World& world, const TextureSmoothing& job, int x, int y) {
  if (!Grid<std::int32_t>::inside(x, y)) return;
  // Rules that do not name the cell's colour leave it alone.
  const RuleIndex::Entry* entry = job.index().find(world.karte.at(x, y));
  if (!entry || world.mark.at(x, y) != 0) return;
  smooth_textures(world, job, *entry, Neighbourhood(world.karte, x, y), x, y);
}

void smooth_textures(World& world, const TextureSmoothing& job, const RuleIndex::Entry& entry,
                     const Neighbourhood& around, int x, int y) {
  // Every rule passes a marked cell by.
  if (world.mark.at(x, y) != 0) return;
  random_at(world.rng, DrawStage::texture, x, y);
  for (const std::uint32_t i : job.index().rules(entry)) {
    smooth_texture_rule(world, x, y, job.rules()[i], around);
    if (world.mark.at(x, y) != 0) break;
  }
}

void smooth_texture_rule(World& world, int x, int y, const TextureSmoothRule& rule,
                         const Neighbourhood& around) {
  int side = 0;          // of the latest match; 0 = none
  std::int32_t sum = 0;  // the two altitudes along the latest match's direction
  for (const std::int32_t own : rule.own_colours) {
    for (const std::int32_t other : rule.other_colours) {
      if (world.mark.at(x, y) != 0 || around.centre() != own) continue;
      if (around.uniform() && other != own) continue;  // no neighbour differs
      const auto differs = [own, other](std::int32_t c) {
        return other != 0 ? c == other : c != own;
      };
      for (const BorderRow& row : kBorderRows) {
        if (!around.all(row.differ, row.count, differs)) continue;
        world.tile.at(x, y) = static_cast<std::uint16_t>(
            pick_slot(rule.tile_slots[static_cast<std::size_t>(row.slot)], world.rng));
        side = row.side;
        const Offset d = row.level;
        sum =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(world.z.get(x + d.dx, y + d.dy)) +
                                      static_cast<std::uint32_t>(world.z.get(x - d.dx, y - d.dy)));
      }
    }
  }
  if (side == 0) return;
  world.mark.set(x, y, true);
  if (world.mapz.at(x, y) != 0) return;  // the cell keeps its altitude
  if (rule.mode >= 1) world.z.set(x, y, sum / 2);
  if (side == 2 && rule.mode == 2) world.z.set(x, y, random_between(world.rng, 20, 30));
}

}  // namespace terravel
