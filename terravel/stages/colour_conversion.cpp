#include "stages/colour_conversion.h"

#include <algorithm>
#include <cstdint>

#include "core/progress.h"

namespace terravel {

namespace {

constexpr std::int32_t kDefaultTile = 0x00A8;
constexpr std::int32_t kDefaultZ = -5;

// The first record of a colour in one table, with its texture group resolved.
struct Match {
  const ColorRule* rule = nullptr;
  const TextureGroup* group = nullptr;
};

// What a colour takes from both tables: the area record is applied first, then
// the coast record.
struct ColourEntry {
  Match area;
  Match coast;
};

void add_firsts(ColourMap<ColourEntry>& map, const std::vector<ColorRule>& list,
                Match ColourEntry::*which, const TextureGroups& groups) {
  for (const ColorRule& rule : list) {
    ColourEntry& e = map.insert(rule.colour, ColourEntry{});
    if (!(e.*which).rule) e.*which = Match{&rule, find_group(groups, rule.group)};
  }
}

inline void apply(const Match& m, std::int32_t& tile, std::int32_t& z, Random& rng) {
  if (!m.rule) return;
  tile = pick_tile(m.group, rng);
  z = random_between(rng, m.rule->min_z, m.rule->max_z);
}

}  // namespace

void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups) {
  ColourMap<ColourEntry> entries;
  add_firsts(entries, tables.area, &ColourEntry::area, groups);
  add_firsts(entries, tables.coast, &ColourEntry::coast, groups);

  const Rect& r = world.rect;
  const int x0 = std::max(r.min_x, 0), x1 = std::min(r.max_x, kGridWidth);
  const int y0 = std::max(r.min_y, 0), y1 = std::min(r.max_y, kGridHeight);
  Random& rng = world.rng;
  ProgressCount progress("converting", x1 - x0);
  for (int x = x0; x < x1; ++x, progress.step()) {
    const std::int32_t* karte = world.karte.column(x);
    std::uint16_t* tile = world.tile.column(x);
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    std::int32_t last = 0;
    const ColourEntry* e = entries.find(0);
    for (int y = y0; y < y1; ++y) {
      if (karte[y] != last) {
        last = karte[y];
        e = entries.find(static_cast<std::uint32_t>(last));
      }
      std::int32_t t = kDefaultTile, h = kDefaultZ;
      if (e) {
        apply(e->area, t, h, rng);
        apply(e->coast, t, h, rng);
      }
      tile[y] = static_cast<std::uint16_t>(t);
      world.z.store(z + y, h);
    }
    world.mark.clear(x, y0, y1);
  }
}

}  // namespace terravel
