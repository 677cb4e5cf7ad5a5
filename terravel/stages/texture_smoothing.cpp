#include "stages/texture_smoothing.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/random.h"
#include "scripts/transition_slot.h"

namespace terravel {

TextureSmoothing::TextureSmoothing(const TextureSmoothRules& rules) : rules_(rules) {
  lists_.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    for (const std::int32_t colour : rules[i].own_colours)
      index_.add(colour, static_cast<std::uint32_t>(i));
    lists_.push_back(
        {ColourListIndex(rules[i].own_colours), ColourListIndex(rules[i].other_colours)});
  }
  // Inside an area of its own colour a rule matches only a pair whose other
  // colour is that colour too.
  index_.finish([](std::int32_t) { return 0; },
                [&](std::int32_t colour, std::uint32_t rule) {
                  const std::vector<std::int32_t>& others = rules[rule].other_colours;
                  const ColourListIndex& other = lists_[rule].other;
                  return other.walked()
                             ? std::find(others.begin(), others.end(), colour) != others.end()
                             : other.count(colour) != 0;
                });
}

void smooth_textures(World& world, const TextureSmoothing& job, int x, int y) {
  if (!Grid<std::int32_t>::inside(x, y)) return;
  // Rules that do not name the cell's colour leave it alone.
  const RuleIndex::Entry* entry = job.index().find(world.karte.at(x, y));
  if (!entry || world.mark.at(x, y) != 0) return;
  smooth_textures(world, job, *entry, Neighbourhood(world.karte, x, y), x, y);
}

namespace {

// The words of what a matched rule did to the cell's altitude.
template <typename Trace>
void trace_altitude(const World& world, int x, int y, const TextureSmoothRule& rule, int side,
                    Offset level, Trace& trace, std::size_t index) {
  if constexpr (Trace::kOn) {
    if (!trace.wants(x, y)) return;
    // Read after the rule has written, so this is the final altitude. The draw is tested before
    // the mean below because mode 2 also satisfies mode >= 1.
    const std::int32_t z = world.z.at(x, y);
    std::string what = "marked; ";
    if (world.mapz.at(x, y) != 0)
      what += "keeps its altitude " + std::to_string(z) + " (its mapz is not 0)";
    else if (side == 2 && rule.mode == 2)
      what += "altitude " + trace_drawn(z, 20, 30) + " (mode 2)";
    else if (rule.mode >= 1)
      what += "altitude " + std::to_string(z) + ", the mean of cells (" +
              std::to_string(x + level.dx) + ", " + std::to_string(y + level.dy) + ") and (" +
              std::to_string(x - level.dx) + ", " + std::to_string(y - level.dy) + ") (mode " +
              std::to_string(rule.mode) + ")";
    else
      what +=
          "keeps its altitude " + std::to_string(z) + " (mode " + std::to_string(rule.mode) + ")";
    trace.add({TraceStage::texture,
               x,
               y,
               TraceSource::of(Table::texture_smooth, index),
               {},
               std::move(what)});
  } else {
    (void)world, (void)x, (void)y, (void)rule, (void)side, (void)level, (void)trace, (void)index;
  }
}

// For a rule with a long colour list, the pairs that can match on a cell
// whose colours are `around`, in the order the walk over both lists takes
// them: for each of the returned count of places of the cell's colour in the
// own list, the other colours at `places` of the other list (those of 0 or a
// neighbour's colour).
[[gnu::noinline]] std::size_t listed_pairs(const TextureSmoothRule& rule,
                                           const TextureSmoothing::Lists& lists,
                                           const Neighbourhood& around,
                                           std::vector<std::uint32_t>& places) {
  const std::int32_t centre = around.centre();
  const std::size_t owns = lists.own.walked()
                               ? static_cast<std::size_t>(std::count(
                                     rule.own_colours.begin(), rule.own_colours.end(), centre))
                               : lists.own.count(centre);
  if (owns == 0) return 0;
  if (lists.other.walked()) {
    for (std::size_t p = 0; p < rule.other_colours.size(); ++p)
      places.push_back(static_cast<std::uint32_t>(p));
    return owns;
  }
  std::array<std::int32_t, 9> near{};  // 0 and the neighbours' colours, each once
  std::size_t n = 1;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      if (dx == 0 && dy == 0) continue;
      const std::int32_t c = around[{dx, dy}];
      if (std::find(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(n), c) ==
          near.begin() + static_cast<std::ptrdiff_t>(n))
        near[n++] = c;
    }
  for (std::size_t i = 0; i < n; ++i)
    lists.other.each_place(near[i], [&](std::uint32_t p) { places.push_back(p); });
  std::sort(places.begin(), places.end());
  return owns;
}

// One rule on cell (x, y); `index` is its position in the table, for a trace.
// The rule tries every pair of its own and other colours in list order; only
// pairs whose own colour is the cell's can match, and of those only an other
// colour that stands around the cell, or 0. `lists` (null: walk the lists)
// finds those pairs in long lists without walking them.
template <typename Trace>
void smooth_one_texture_rule(World& world, Random& rng, int x, int y, const TextureSmoothRule& rule,
                             const TextureSmoothing::Lists* lists, const Neighbourhood& around,
                             Trace& trace, std::size_t index) {
  int side = 0;          // of the latest match; 0 = none
  std::int32_t sum = 0;  // the two altitudes along the latest match's direction
  Offset level{};
  const auto try_pair = [&](std::int32_t own, std::int32_t other) {
    {
      if (world.mark.at(x, y) != 0 || around.centre() != own) return;
      if (around.uniform() && other != own) return;  // no neighbour differs
      const auto differs = [own, other](std::int32_t c) {
        return other != 0 ? c == other : c != own;
      };
      for (const BorderRow& row : kBorderRows) {
        if (!around.all(row.differ, row.count, differs)) continue;
        const Slot& slot = rule.tile_slots[static_cast<std::size_t>(row.slot)];
        world.tile.at(x, y) = static_cast<std::uint16_t>(pick_slot(slot, rng));
        side = row.side;
        const Offset d = row.level;
        level = d;
        sum =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(world.z.get(x + d.dx, y + d.dy)) +
                                      static_cast<std::uint32_t>(world.z.get(x - d.dx, y - d.dy)));
        if constexpr (Trace::kOn) {
          if (trace.wants(x, y)) {
            std::string what = "own colour " + trace_colour(own) + " beside " +
                               (other != 0 ? trace_colour(other) : "any other colour") +
                               ", shape of slot " + std::to_string(row.slot) + ": tile " +
                               trace_tile(world.tile.at(x, y));
            if (slot.second != 0)
              what +=
                  " (drawn from " + trace_tile(slot.first) + " or " + trace_tile(slot.second) + ")";
            trace.add({TraceStage::texture,
                       x,
                       y,
                       TraceSource::of(Table::texture_smooth, index),
                       {},
                       std::move(what)});
          }
        }
      }
    }
  };
  if (lists && !(lists->own.walked() && lists->other.walked())) {
    std::vector<std::uint32_t> places;
    for (std::size_t owns = listed_pairs(rule, *lists, around, places); owns > 0; --owns)
      for (const std::uint32_t p : places) try_pair(around.centre(), rule.other_colours[p]);
  } else {
    for (const std::int32_t own : rule.own_colours)
      for (const std::int32_t other : rule.other_colours) try_pair(own, other);
  }
  if (side == 0) return;
  world.mark.set(x, y, true);
  if (world.mapz.at(x, y) != 0) return trace_altitude(world, x, y, rule, side, level, trace, index);
  if (rule.mode >= 1) world.z.set(x, y, sum / 2);
  if (side == 2 && rule.mode == 2) world.z.set(x, y, random_between(rng, 20, 30));
  trace_altitude(world, x, y, rule, side, level, trace, index);
}

}  // namespace

void smooth_textures(World& world, const TextureSmoothing& job, const RuleIndex::Entry& entry,
                     const Neighbourhood& around, int x, int y) {
  NoTrace none;
  smooth_textures(world, world.rng, job, entry, around, x, y, none);
}

template <typename Trace>
void smooth_textures(World& world, Random& rng, const TextureSmoothing& job,
                     const RuleIndex::Entry& entry, const Neighbourhood& around, int x, int y,
                     Trace& trace) {
  // Every rule passes a marked cell by.
  if (world.mark.at(x, y) != 0) return;
  random_at(rng, DrawStage::texture, x, y);
  for (const std::uint32_t i : job.index().rules(entry)) {
    smooth_one_texture_rule(world, rng, x, y, job.rules()[i], &job.lists(i), around, trace, i);
    if (world.mark.at(x, y) != 0) break;
  }
}

template void smooth_textures(World&, Random&, const TextureSmoothing&, const RuleIndex::Entry&,
                              const Neighbourhood&, int, int, NoTrace&);
template void smooth_textures(World&, Random&, const TextureSmoothing&, const RuleIndex::Entry&,
                              const Neighbourhood&, int, int, CellTrace&);

void smooth_texture_rule(World& world, int x, int y, const TextureSmoothRule& rule,
                         const Neighbourhood& around) {
  NoTrace none;
  smooth_one_texture_rule(world, world.rng, x, y, rule, nullptr, around, none, 0);
}

}  // namespace terravel
