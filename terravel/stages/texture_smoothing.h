#pragma once

#include "core/world.h"
#include "scripts/smoothing_tables.h"
#include "stages/neighbour_patterns.h"
#include "stages/trace.h"

namespace terravel {

// The texture-smoothing rules of one compile job, indexed by own colour.
class TextureSmoothing {
 public:
  explicit TextureSmoothing(const TextureSmoothRules& rules);

  const TextureSmoothRules& rules() const { return rules_; }
  const RuleIndex& index() const { return index_; }
  // Rule i's own and other colours, looked up where they are long.
  struct Lists {
    ColourListIndex own, other;
  };
  const Lists& lists(std::size_t i) const { return lists_[i]; }

 private:
  const TextureSmoothRules& rules_;
  RuleIndex index_;
  std::vector<Lists> lists_;
};

// Runs the rules on cell (x, y) in file order; the first rule that matches
// marks the cell, and a marked cell is passed by.
void smooth_textures(World& world, const TextureSmoothing& job, int x, int y);
// The same, for a cell of the map whose colour's index entry and
// neighbourhood the caller has at hand.
void smooth_textures(World& world, const TextureSmoothing& job, const RuleIndex::Entry& entry,
                     const Neighbourhood& around, int x, int y);
// The same with a trace (NoTrace and CellTrace), drawing from `rng`.
template <typename Trace>
void smooth_textures(World& world, Random& rng, const TextureSmoothing& job,
                     const RuleIndex::Entry& entry, const Neighbourhood& around, int x, int y,
                     Trace& trace);

// One rule on cell (x, y); `around` holds the colours around the cell.
void smooth_texture_rule(World& world, int x, int y, const TextureSmoothRule& rule,
                         const Neighbourhood& around);

}  // namespace terravel
