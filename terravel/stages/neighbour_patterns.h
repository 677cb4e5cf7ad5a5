#pragma once

// What the border stages of the cell sweep share: the colours around a cell,
// the rows of their twelve-neighbour tests as data, and an index from a cell's
// colour to the rules that name it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/world.h"
#include "scripts/colour_tables.h"

namespace terravel {

struct Offset {
  int dx = 0;
  int dy = 0;
};

// The colours of a cell and its eight neighbours as World::karte holds them; a
// neighbour outside the grids (a negative coordinate) reads 0.
class Neighbourhood {
 public:
  Neighbourhood(const Grid<std::int32_t>& karte, int x, int y) {
    if (x >= 1 && y >= 1 && x + 1 < grid_width() && y + 1 < grid_height()) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::int32_t* col = karte.column(x + dx) + (y - 1);
        for (int dy = 0; dy < 3; ++dy)
          colour_[static_cast<std::size_t>((dx + 1) * 3 + dy)] = col[dy];
      }
    } else {
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          colour_[static_cast<std::size_t>((dx + 1) * 3 + dy + 1)] = karte.get(x + dx, y + dy);
    }
    uniform_ = true;
    for (const std::int32_t c : colour_) uniform_ = uniform_ && c == colour_[4];
  }

  std::int32_t operator[](Offset o) const {
    return colour_[static_cast<std::size_t>((o.dx + 1) * 3 + o.dy + 1)];
  }
  std::int32_t centre() const { return colour_[4]; }
  // True inside an area: all eight neighbours have the cell's own colour, so
  // no border test can find another colour around it.
  bool uniform() const { return uniform_; }

  // True when the colour of every listed neighbour satisfies `test`.
  template <std::size_t N, typename Test>
  bool all(const std::array<Offset, N>& cells, int count, Test test) const {
    for (int i = 0; i < count; ++i)
      if (!test((*this)[cells[static_cast<std::size_t>(i)]])) return false;
    return true;
  }

 private:
  std::array<std::int32_t, 9> colour_{};
  bool uniform_ = false;
};

// A row of the border test of texture and item smoothing: the row matches when
// every named neighbour has another colour. Diagonal touches come first,
// straight borders next and corners last, so a later, stronger shape overrides
// an earlier one. `level` is the direction along which texture smoothing
// averages the altitude, Z(level) + Z(-level); `side` is 1 when that direction
// points only toward lower x and lower y, 2 otherwise.
struct BorderRow {
  int slot;
  int count;
  std::array<Offset, 2> differ;
  int side;
  Offset level;
};

inline constexpr std::array<BorderRow, 12> kBorderRows{{
    {7, 1, {{{+1, -1}}}, 2, {+1, -1}},
    {6, 1, {{{-1, -1}}}, 1, {-1, -1}},
    {5, 1, {{{-1, +1}}}, 2, {-1, +1}},
    {4, 1, {{{+1, +1}}}, 2, {+1, +1}},
    {2, 1, {{{0, -1}}}, 1, {0, -1}},
    {0, 1, {{{0, +1}}}, 2, {0, +1}},
    {3, 1, {{{+1, 0}}}, 2, {+1, 0}},
    {1, 1, {{{-1, 0}}}, 1, {-1, 0}},
    {11, 2, {{{+1, 0}, {0, -1}}}, 2, {+1, -1}},
    {10, 2, {{{-1, 0}, {0, -1}}}, 1, {-1, -1}},
    {9, 2, {{{-1, 0}, {0, +1}}}, 2, {-1, +1}},
    {8, 2, {{{+1, 0}, {0, +1}}}, 2, {+1, +1}},
}};

// A row of the coast-transition test: the other colour must stand at every cell
// of `other` and the own colour at every cell of `own`. A match writes the
// altitude (a fixed one, or one drawn from z_low..z_high) and, where `mark`
// says so, marks the cell. Straight borders come first, diagonal touches next,
// corners last.
struct CoastRow {
  int slot;
  int other_count;
  std::array<Offset, 3> other;
  int own_count;
  std::array<Offset, 2> own;
  bool random_z;
  int z_low;
  int z_high;  // equals z_low for a fixed altitude
  bool mark;
};

inline constexpr std::array<CoastRow, 12> kCoastRows{{
    {2, 1, {{{0, -1}}}, 2, {{{-1, 0}, {+1, 0}}}, true, -4, 2, true},
    {0, 1, {{{0, +1}}}, 2, {{{-1, 0}, {+1, 0}}}, false, -15, -15, false},
    {3, 1, {{{+1, 0}}}, 2, {{{0, -1}, {0, +1}}}, false, -15, -15, false},
    {1, 1, {{{-1, 0}}}, 2, {{{0, -1}, {0, +1}}}, true, -4, 2, true},
    {7, 1, {{{+1, -1}}}, 2, {{{+1, 0}, {0, -1}}}, false, -15, -15, false},
    {6, 1, {{{-1, -1}}}, 2, {{{-1, 0}, {0, -1}}}, true, -2, 2, true},
    {5, 1, {{{-1, +1}}}, 2, {{{-1, 0}, {0, +1}}}, false, -15, -15, false},
    {4, 1, {{{+1, +1}}}, 2, {{{+1, 0}, {0, +1}}}, false, -15, -15, false},
    {11, 3, {{{+1, -1}, {+1, 0}, {0, -1}}}, 0, {}, true, -3, 0, true},
    {10, 3, {{{-1, -1}, {-1, 0}, {0, -1}}}, 0, {}, true, -3, 0, true},
    {9, 3, {{{-1, +1}, {-1, 0}, {0, +1}}}, 0, {}, true, -3, 0, true},
    {8, 3, {{{+1, +1}, {+1, 0}, {0, +1}}}, 0, {}, false, -9, -9, false},
}};

// A rule's colour list as a lookup: where it names a colour, and how often.
// A smoothing rule acts once for every place its list names the colour at
// hand, in list order, and a place naming another colour does nothing; a long
// list (garbage, or a palette pasted in) is looked up in it instead of walked
// for every cell. Short lists are walked, as before.
class ColourListIndex {
 public:
  static constexpr std::size_t kWalked = 16;  // lists up to this long are walked

  explicit ColourListIndex(const std::vector<std::int32_t>& list) {
    if (list.size() <= kWalked) return;
    places_.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
      places_.emplace_back(list[i], static_cast<std::uint32_t>(i));
    std::sort(places_.begin(), places_.end());
  }
  bool walked() const { return places_.empty(); }

  // The places (from 0, ascending) where a looked-up list names `colour`.
  template <typename Each>
  void each_place(std::int32_t colour, Each each) const {
    auto at = std::lower_bound(places_.begin(), places_.end(),
                               std::pair<std::int32_t, std::uint32_t>{colour, 0});
    for (; at != places_.end() && at->first == colour; ++at) each(at->second);
  }
  std::size_t count(std::int32_t colour) const {
    const auto [first, last] = std::equal_range(
        places_.begin(), places_.end(), std::pair<std::int32_t, std::uint32_t>{colour, 0},
        [](const auto& a, const auto& b) { return a.first < b.first; });
    return static_cast<std::size_t>(last - first);
  }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> places_;  // (colour, place), sorted
};

// The rules of one stage indexed by the colours they name, so that a cell's
// colour leads straight to the rules that can act on it. Each colour keeps its
// rules in file order, each rule once however often it names the colour. An
// entry also carries one number the stage attaches to the colour (see finish).
class RuleIndex {
 public:
  struct Entry {
    std::uint32_t begin = 0, end = 0;  // into the rule positions
    std::int32_t data = 0;
    // Whether some rule of the colour can act on a cell whose eight neighbours
    // all share its colour (one that names the colour among its other colours
    // too); a sweep passes such cells by otherwise.
    bool inside = true;
  };

  // Building: every colour a rule names, rules in file order.
  void add(std::int32_t colour, std::uint32_t rule) { pairs_.emplace_back(colour, rule); }

  // Ends building; data_of(colour) gives each colour's attached number, and
  // acts_inside(colour, rule) whether that rule can act on a cell inside an
  // area of the colour.
  template <typename DataOf, typename ActsInside>
  void finish(DataOf data_of, ActsInside acts_inside) {
    std::stable_sort(pairs_.begin(), pairs_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    for (std::size_t i = 0; i < pairs_.size();) {
      const std::int32_t colour = pairs_[i].first;
      Entry e;
      e.begin = static_cast<std::uint32_t>(rules_.size());
      e.inside = false;
      for (; i < pairs_.size() && pairs_[i].first == colour; ++i) {
        rules_.push_back(pairs_[i].second);
        e.inside = e.inside || acts_inside(colour, pairs_[i].second);
      }
      e.end = static_cast<std::uint32_t>(rules_.size());
      e.data = data_of(colour);
      entries_.insert(static_cast<std::uint32_t>(colour), e);
    }
    pairs_.clear();
    pairs_.shrink_to_fit();
  }
  template <typename DataOf>
  void finish(DataOf data_of) {
    finish(data_of, [](std::int32_t, std::uint32_t) { return true; });
  }

  // The entry of a colour, or null when no rule names it.
  const Entry* find(std::int32_t colour) const {
    return entries_.find(static_cast<std::uint32_t>(colour));
  }

  std::span<const std::uint32_t> rules(const Entry& e) const {
    return {rules_.data() + e.begin, rules_.data() + e.end};
  }

 private:
  std::vector<std::pair<std::int32_t, std::uint32_t>> pairs_;
  ColourMap<Entry> entries_;
  std::vector<std::uint32_t> rules_;
};

}  // namespace terravel
