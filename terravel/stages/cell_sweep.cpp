#include "stages/cell_sweep.h"

#include <algorithm>

#include "stages/item_smoothing.h"
#include "stages/neighbour_patterns.h"
#include "stages/texture_smoothing.h"

namespace terravel {

void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs) {
  const CoastTransitions coast(coast_rules, colours.coast);
  const TextureSmoothing textures(texture_rules);
  const ItemSmoothing items(item_rules, colours.coast);

  // Every colour that a rule of the three border stages names: a cell of any
  // other colour only goes through the cliff stage.
  RuleIndex named;
  for (const CoastRule& rule : coast_rules) named.add(rule.own_colour, 0);
  for (const TextureSmoothRule& rule : texture_rules)
    for (const std::int32_t colour : rule.own_colours) named.add(colour, 0);
  for (const ItemsSmoothRule& rule : item_rules)
    for (const std::int32_t colour : rule.own_colours) named.add(colour, 0);
  named.finish();

  // Runs of one colour are long, so the last answer is kept.
  std::int32_t last_colour = 0;
  bool last_named = named.find(0) != nullptr;
  const auto is_named = [&](std::int32_t colour) {
    if (colour != last_colour) {
      last_colour = colour;
      last_named = named.find(colour) != nullptr;
    }
    return last_named;
  };

  const Rect& r = world.rect;
  const int min_x = std::max(r.min_x, 0), max_x = std::min(r.max_x, kMapWidth);
  const int min_y = std::max(r.min_y, 0), max_y = std::min(r.max_y, kMapHeight);
  for (int x = min_x; x < max_x; ++x) {
    const std::int32_t* karte = world.karte.column(x);
    for (int y = min_y; y < max_y; ++y) {
      if (is_named(karte[y])) {
        apply_coast_rules(world, coast, x, y);
        smooth_textures(world, textures, x, y);
      }
      place_cliffs(world, cliffs, x, y);
      if (is_named(karte[y])) smooth_items(world, items, x, y);
    }
  }
}

}  // namespace terravel
