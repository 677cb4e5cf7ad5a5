#include "app/compile/edit_reach.h"

#include <algorithm>
#include <cstdlib>

namespace terravel {

namespace {

// Reaches past this are as good as the whole map.
std::int64_t farthest() { return std::max(map_width(), map_height()); }

std::int64_t chebyshev(std::int64_t dx, std::int64_t dy) {
  return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

std::int32_t reach_of_items(const CoastRules& coast_rules, const ItemTable& items) {
  std::int64_t reach = 1;  // a coast item goes 1 cell down and right
  for (const CoastRule& rule : coast_rules)
    if (rule.mode < 0) reach = std::max<std::int64_t>(reach, -std::int64_t{rule.mode});
  for (const ItemBlock& block : items)
    for (const ItemChoice& choice : block.choices) {
      if (choice.parts.empty()) continue;
      const ItemPart& first = choice.parts.front();
      for (const ItemPart& part : choice.parts) {
        // From the cell that places the choice, and from the ground it stands on.
        reach = std::max(reach, chebyshev(part.dx, part.dy));
        reach = std::max(
            reach,
            chebyshev(std::int64_t{part.dx} - first.dx, std::int64_t{part.dy} - first.dy) + 1);
      }
    }
  return static_cast<std::int32_t>(std::min(reach, farthest()));
}

// The earlier of the two cells (x, y) + d and (x, y) - d in the sweep's order.
Offset earlier_of(Offset d) {
  if (d.dx < 0 || (d.dx == 0 && d.dy < 0)) return d;
  return {-d.dx, -d.dy};
}

constexpr Offset kEarlierNeighbours[4] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}};

// The flags of a cell in the marking: whether it may differ, and from which
// edges of the window it may be wrong (the cells those edges read were not
// computed), one flag per edge, so that the window grows where it must.
constexpr std::uint8_t kMayDiffer = 1;
constexpr std::uint8_t kWrongFrom[4] = {2, 4, 8, 16};  // WindowSide order
constexpr std::uint8_t kMayBeWrong = 2 | 4 | 8 | 16;
constexpr std::uint8_t kEveryFlag = kMayDiffer | kMayBeWrong;

std::uint8_t wrong_from(WindowSide side) { return kWrongFrom[static_cast<int>(side)]; }

// The edges of the window that an earlier neighbour outside it lies past.
std::uint8_t outside_edges(const Rect& w, int x, int y) {
  std::uint8_t f = 0;
  if (x < w.min_x) f |= wrong_from(WindowSide::left);
  if (y < w.min_y) f |= wrong_from(WindowSide::top);
  if (y >= w.max_y) f |= wrong_from(WindowSide::bottom);
  return f;
}

// The flags of the cells of a window, column by column.
class WindowFlags {
 public:
  explicit WindowFlags(const Rect& window)
      : w_(window),
        height_(window.max_y - window.min_y),
        flags_(static_cast<std::size_t>(window.max_x - window.min_x) *
               static_cast<std::size_t>(height_)) {}
  std::uint8_t& at(int x, int y) {
    return flags_[static_cast<std::size_t>(x - w_.min_x) * static_cast<std::size_t>(height_) +
                  static_cast<std::size_t>(y - w_.min_y)];
  }
  void fill(const Rect& r, std::uint8_t flag) {
    for (int x = r.min_x; x < r.max_x; ++x)
      for (int y = r.min_y; y < r.max_y; ++y) at(x, y) |= flag;
  }

 private:
  const Rect& w_;
  int height_;
  std::vector<std::uint8_t> flags_;
};

// Whether every cell a change reaches lies in the window.
bool changes_inside(const Rect& w, const Rect& compiled, std::span<const Rect> colours,
                    std::span<const Rect> altitudes, std::span<const Rect> patches) {
  auto inside_window = [&](const Rect& r, std::int32_t reach) {
    const Rect g = grown_rect(r, reach, compiled);
    return g == Rect{0, 0, 0, 0} ||
           (g.min_x >= w.min_x && g.min_y >= w.min_y && g.max_x <= w.max_x && g.max_y <= w.max_y);
  };
  for (const Rect& r : colours)
    if (!inside_window(r, kColourReach)) return false;
  for (const auto& rects : {altitudes, patches})
    for (const Rect& r : rects)
      if (!inside_window(r, 0)) return false;
  return true;
}

// The seeds of the marking.
void seed_flags(WindowFlags& flags, const Rect& w, const Rect& compiled,
                std::span<const Rect> colours, std::span<const Rect> altitudes) {
  // Of the first kind: what the changed pixels reach, and the cells on
  // changed altitudes.
  for (const Rect& r : colours) flags.fill(grown_rect(r, kColourReach, w), kMayDiffer);
  for (const Rect& r : altitudes) flags.fill(grown_rect(r, 0, w), kMayDiffer);
  // Of the second kind: the band along every edge of the window that is not
  // an edge of the compiled rectangle.
  const int band = kColourReach;
  if (w.min_x > compiled.min_x)
    flags.fill({w.min_x, w.min_y, w.min_x + band, w.max_y}, wrong_from(WindowSide::left));
  if (w.max_x < compiled.max_x)
    flags.fill({w.max_x - band, w.min_y, w.max_x, w.max_y}, wrong_from(WindowSide::right));
  if (w.min_y > compiled.min_y)
    flags.fill({w.min_x, w.min_y, w.max_x, w.min_y + band}, wrong_from(WindowSide::top));
  if (w.max_y < compiled.max_y)
    flags.fill({w.min_x, w.max_y - band, w.max_x, w.max_y}, wrong_from(WindowSide::bottom));
}

// The runs of texture smoothing, in the sweep's order: a cell takes the
// flags of the earlier cells whose altitude it may average. An earlier cell
// outside the window but inside the compiled rectangle was not computed.
void spread_through_smoothing(WindowFlags& flags, const World& world, const ReachRules& rules,
                              const Rect& w, const Rect& compiled) {
  for (int x = w.min_x; x < w.max_x; ++x) {
    for (int y = w.min_y; y < w.max_y; ++y) {
      std::uint8_t& f = flags.at(x, y);
      if (f == kEveryFlag) continue;
      std::uint8_t around = 0;
      for (const Offset d : kEarlierNeighbours) {
        const int ex = x + d.dx, ey = y + d.dy;
        if (w.contains(ex, ey))
          around |= flags.at(ex, ey);
        else if (compiled.contains(ex, ey))
          around |= outside_edges(w, ex, ey);
      }
      if ((around & ~f) == 0) continue;
      Offset reads[4];
      const int n = rules.earlier_reads(world, x, y, reads);
      for (int i = 0; i < n; ++i) {
        const int ex = x + reads[i].dx, ey = y + reads[i].dy;
        if (w.contains(ex, ey))
          f |= flags.at(ex, ey);
        else if (compiled.contains(ex, ey))
          f |= outside_edges(w, ex, ey);
      }
    }
  }
}

// The verdict from the marked window: the cells that may differ, their
// rectangle grown by the item reach, and whether the cells that rectangle and
// its items read hold no cell the window may have got wrong.
WindowVerdict verdict_of(WindowFlags& flags, const Rect& w, const Rect& compiled,
                         std::int32_t reach) {
  WindowVerdict verdict;
  Rect differ{w.max_x, w.max_y, w.min_x, w.min_y};
  for (int x = w.min_x; x < w.max_x; ++x)
    for (int y = w.min_y; y < w.max_y; ++y) {
      if (!(flags.at(x, y) & kMayDiffer)) continue;
      ++verdict.differing_cells;
      differ.include(x, y);
    }
  if (verdict.differing_cells == 0) {  // every change lies outside the compiled rectangle
    verdict.enough = true;
    return verdict;
  }
  verdict.written = grown_rect(differ, reach, compiled);
  const Rect read = grown_rect(differ, 2 * reach + 1, compiled);
  std::uint8_t grow = 0;
  if (read.min_x < w.min_x) grow |= wrong_from(WindowSide::left);
  if (read.max_x > w.max_x) grow |= wrong_from(WindowSide::right);
  if (read.min_y < w.min_y) grow |= wrong_from(WindowSide::top);
  if (read.max_y > w.max_y) grow |= wrong_from(WindowSide::bottom);
  const Rect inside = grown_rect(read, 0, w);
  for (int x = inside.min_x; x < inside.max_x; ++x)
    for (int y = inside.min_y; y < inside.max_y; ++y)
      grow = static_cast<std::uint8_t>(grow | (flags.at(x, y) & kMayBeWrong));
  for (const WindowSide side : kWindowSides)
    if (grow & wrong_from(side)) verdict.grow.push_back(side);
  verdict.enough = grow == 0;
  return verdict;
}

}  // namespace

ReachRules::ReachRules(const TextureSmoothRules& texture_rules, const CoastRules& coast_rules,
                       const ItemTable& items)
    : textures_(texture_rules), item_reach_(reach_of_items(coast_rules, items)) {
  for (const TextureSmoothRule& rule : texture_rules) {
    sets_altitude_.push_back(rule.mode >= 1);
    bool any = false;
    for (const std::int32_t own : rule.own_colours)
      any = any || std::find(rule.other_colours.begin(), rule.other_colours.end(), own) !=
                       rule.other_colours.end();
    any_row_.push_back(any);
  }
}

int ReachRules::earlier_reads(const World& world, int x, int y, Offset out[4]) const {
  const std::int32_t colour = world.karte.at(x, y);
  const RuleIndex::Entry* entry = textures_.index().find(colour);
  if (!entry || world.mapz.at(x, y) != 0) return 0;  // a cell on mapz keeps its altitude
  bool sets = false, any_row = false;
  for (const std::uint32_t i : textures_.index().rules(*entry)) {
    if (!sets_altitude_[i]) continue;
    sets = true;
    any_row = any_row || any_row_[i];
  }
  if (!sets) return 0;
  if (any_row) {
    std::copy(std::begin(kEarlierNeighbours), std::end(kEarlierNeighbours), out);
    return 4;
  }
  const Neighbourhood around(world.karte, x, y);
  if (around.uniform()) return 0;
  int n = 0;
  for (const BorderRow& row : kBorderRows) {
    if (!around.all(row.differ, row.count, [colour](std::int32_t c) { return c != colour; }))
      continue;
    const Offset e = earlier_of(row.level);
    bool seen = false;
    for (int i = 0; i < n; ++i) seen = seen || (out[i].dx == e.dx && out[i].dy == e.dy);
    if (!seen) out[n++] = e;
  }
  return n;
}

Rect grown_rect(const Rect& r, std::int32_t by, const Rect& inside) {
  auto clip = [](std::int64_t v, std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
  };
  Rect g{clip(std::int64_t{r.min_x} - by, inside.min_x, inside.max_x),
         clip(std::int64_t{r.min_y} - by, inside.min_y, inside.max_y),
         clip(std::int64_t{r.max_x} + by, inside.min_x, inside.max_x),
         clip(std::int64_t{r.max_y} + by, inside.min_y, inside.max_y)};
  if (g.min_x >= g.max_x || g.min_y >= g.max_y) return {0, 0, 0, 0};
  return g;
}

Rect doubled_window(const Rect& window, const Rect& compiled) {
  const std::int32_t grow =
      std::max({(window.max_x - window.min_x + 1) / 2, (window.max_y - window.min_y + 1) / 2, 1});
  return grown_rect(window, grow, compiled);
}

Rect next_window(const Rect& window, const Rect& compiled) {
  return next_window(window, compiled, kWindowSides);
}

Rect next_window(const Rect& window, const Rect& compiled, std::span<const WindowSide> sides) {
  const auto area = [](const Rect& r) {
    return std::int64_t{r.max_x - r.min_x} * std::int64_t{r.max_y - r.min_y};
  };
  bool grows[4] = {};
  for (const WindowSide side : sides) grows[static_cast<int>(side)] = true;
  if (sides.empty()) std::fill(std::begin(grows), std::end(grows), true);
  // As doubled_window grows every side by half the larger extent, one side
  // of an axis alone grows by all of it.
  const std::int32_t extent =
      std::max({window.max_x - window.min_x, window.max_y - window.min_y, 1});
  const auto by = [extent](bool one, bool other) {
    return one && other ? (extent + 1) / 2 : one ? extent : 0;
  };
  using S = WindowSide;
  const bool l = grows[int(S::left)], r = grows[int(S::right)];
  const bool t = grows[int(S::top)], b = grows[int(S::bottom)];
  const Rect wider{window.min_x - by(l, r), window.min_y - by(t, b), window.max_x + by(r, l),
                   window.max_y + by(b, t)};
  const Rect next = grown_rect(wider, 0, compiled);
  return area(next) * kWholeWindowFrom > area(compiled) ? compiled : next;
}

WindowVerdict judge_window(const World& world, const ReachRules& rules, const Rect& compiled,
                           const Rect& window, std::span<const Rect> colours,
                           std::span<const Rect> altitudes, std::span<const Rect> patches) {
  const Rect& w = window;
  if (!changes_inside(w, compiled, colours, altitudes, patches)) {
    WindowVerdict verdict;
    verdict.grow.assign(std::begin(kWindowSides), std::end(kWindowSides));
    return verdict;
  }
  if (w.min_x >= w.max_x || w.min_y >= w.max_y) {
    WindowVerdict verdict;
    verdict.enough = true;  // and no change reaches the compiled rectangle
    return verdict;
  }
  WindowFlags flags(w);
  seed_flags(flags, w, compiled, colours, altitudes);
  spread_through_smoothing(flags, world, rules, w, compiled);
  // The add-file's cells: it runs after the items are placed and reads
  // nothing, and the map writer's draw above altitude 125 is the cell's own.
  // A cell a record no longer patches takes what the stages give it, which
  // the window must have computed right, as every other cell to write.
  for (const Rect& r : patches) flags.fill(grown_rect(r, 0, w), kMayDiffer);
  return verdict_of(flags, w, compiled, rules.item_reach());
}

}  // namespace terravel
