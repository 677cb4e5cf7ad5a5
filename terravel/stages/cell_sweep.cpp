#include "stages/cell_sweep.h"

#include <algorithm>

#include "core/progress.h"
#include "stages/item_smoothing.h"
#include "stages/neighbour_patterns.h"
#include "stages/texture_smoothing.h"

namespace terravel {

namespace {

// The rules of the three border stages for one colour. Runs of one colour are
// long, so the answer for the last colour is kept.
class ColourRules {
 public:
  ColourRules(const CoastTransitions& coasts, const TextureSmoothing& textures,
              const ItemSmoothing& items)
      : coast_(coasts), textures_(textures), items_(items) {}

  void look_up(std::int32_t colour) {
    if (known_ && colour == colour_) return;
    known_ = true;
    colour_ = colour;
    coast = coast_.index().find(colour);
    texture = textures_.index().find(colour);
    item = items_.index().find(colour);
  }

  const RuleIndex::Entry* coast = nullptr;
  const RuleIndex::Entry* texture = nullptr;
  const RuleIndex::Entry* item = nullptr;

 private:
  const CoastTransitions& coast_;
  const TextureSmoothing& textures_;
  const ItemSmoothing& items_;
  bool known_ = false;
  std::int32_t colour_ = 0;
};

template <typename Trace>
void run_cell_sweep_traced(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                           const TextureSmoothRules& texture_rules,
                           const ItemsSmoothRules& item_rules, const CliffTable& cliffs,
                           Trace& trace) {
  const CoastTransitions coast(coast_rules, colours.coast);
  const TextureSmoothing textures(texture_rules);
  const ItemSmoothing items(item_rules, colours.coast);
  ColourRules rules(coast, textures, items);

  const Rect& r = world.rect;
  const int min_x = std::max(r.min_x, 0), max_x = std::min(r.max_x, map_width());
  const int min_y = std::max(r.min_y, 0), max_y = std::min(r.max_y, map_height());
  ProgressCount progress("coasts and crossings", max_x - min_x);
  for (int x = min_x; x < max_x; ++x, progress.step()) {
    const std::int32_t* karte = world.karte.column(x);
    for (int y = min_y; y < max_y; ++y) {
      rules.look_up(karte[y]);
      if (rules.coast || rules.texture) {
        const Neighbourhood around(world.karte, x, y);
        if (rules.coast) apply_coast_rules(world, coast, *rules.coast, around, x, y, trace);
        if (rules.texture) smooth_textures(world, textures, *rules.texture, around, x, y, trace);
      }
      place_cliffs(world, cliffs, x, y, trace);  // none of the four stages changes World::karte
      if (rules.item) smooth_items(world, items, *rules.item, x, y, trace);
    }
  }
}

}  // namespace

void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs) {
  NoTrace none;
  run_cell_sweep_traced(world, colours, coast_rules, texture_rules, item_rules, cliffs, none);
}

void run_cell_sweep(World& world, const ColourTables& colours, const CoastRules& coast_rules,
                    const TextureSmoothRules& texture_rules, const ItemsSmoothRules& item_rules,
                    const CliffTable& cliffs, CellTrace& trace) {
  run_cell_sweep_traced(world, colours, coast_rules, texture_rules, item_rules, cliffs, trace);
}

}  // namespace terravel
