// The cell sweep indexes the rules by colour, shares one read of a cell's
// neighbours between its stages and passes uniform neighbourhoods by. This test
// runs it next to a plain list-walking sweep, which walks every rule of every
// table for every cell with the twelve-row tests written out, on randomly
// painted areas, and demands the same grids, the same static item lists and the
// same random stream.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "border_fixtures.h"
#include "core/random.h"
#include "stages/cell_sweep.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_at;
using testing::make_world;

struct Tables {
  ColourTables colours;
  CoastRules coast;
  TextureSmoothRules textures;
  ItemsSmoothRules items;
  CliffTable cliffs;
};

// ---- the plain list-walking sweep ----

struct Cell {
  int dx, dy;
};

// Below x = 0 or y = 0 a neighbour reads as 0, like an unpainted cell. The high side has no such
// test, so at() must accept a position one past the working rectangle.
std::int32_t K(const World& w, int x, int y) { return x < 0 || y < 0 ? 0 : w.karte.at(x, y); }
std::int32_t Z(const World& w, int x, int y) { return x < 0 || y < 0 ? 0 : w.z.at(x, y); }

std::int32_t pick(const Slot& s, Random& rng) {
  // A second tile of 0 means no alternative, and then no random number may be taken: one draw more
  // or less here shifts everything drawn afterwards.
  if (s.second == 0) return s.first;
  return random_between(rng, 0, 1) == 0 ? s.first : s.second;
}

// The offset of an item of colour a: a draw over the range of every
// color_coast record before a's first record, the last one kept; no draw at
// all when a has no record.
std::int32_t plain_offset(World& w, const std::vector<ColorRule>& cc, std::int32_t a) {
  bool listed = false;
  for (const ColorRule& rec : cc)
    if (rec.colour == static_cast<std::uint32_t>(a)) listed = true;
  if (!listed) return 0;
  std::int32_t offset = 0;
  // With the table of random_tables, colour C calls random_between for the records of L, A and
  // 0x777777 and keeps the last result, 5; its own range is not used. L stands first and gets 0
  // without a draw. A stops at its first record and never reaches 9 to 9.
  for (const ColorRule& rec : cc) {
    if (rec.colour == static_cast<std::uint32_t>(a)) break;
    offset = random_between(w.rng, rec.min_z, rec.max_z);
  }
  return offset;
}

void plain_give_item(World& w, const std::vector<ColorRule>& cc, std::int32_t a, int x, int y,
                     std::int32_t tile) {
  const std::int32_t offset = plain_offset(w, cc, a);
  // mapz is read at the target cell, which for a coast rule can be a diagonal neighbour of the
  // matching one. Adding as unsigned makes an overflow wrap instead of being undefined.
  const auto z = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.mapz.at(x, y)) +
                                           static_cast<std::uint32_t>(offset));
  w.statics.replace(x, y, StaticItem{tile, z, 0});
}

// A row matches when all `other` cells hold the other colour and all `own` cells the rule's own.
// The altitude is then drawn from low to high or, with random false, set to low; mark closes the
// cell to texture and item smoothing.
struct CoastRowText {
  int slot;
  std::vector<Cell> other, own;
  bool random;
  int low, high;
  bool mark;
};

// The order counts, because every matching row acts and the last one decides. With the other
// colour at (0, -1) and (0, 1) and the own colour at (-1, 0) and (1, 0), the first row marks the
// cell; the second then replaces the tile and sets the altitude to -15, but the mark stays.
const std::vector<CoastRowText> kCoastText = {
    {2, {{0, -1}}, {{-1, 0}, {1, 0}}, true, -4, 2, true},
    {0, {{0, 1}}, {{-1, 0}, {1, 0}}, false, -15, -15, false},
    {3, {{1, 0}}, {{0, -1}, {0, 1}}, false, -15, -15, false},
    {1, {{-1, 0}}, {{0, -1}, {0, 1}}, true, -4, 2, true},
    {7, {{1, -1}}, {{1, 0}, {0, -1}}, false, -15, -15, false},
    {6, {{-1, -1}}, {{-1, 0}, {0, -1}}, true, -2, 2, true},
    {5, {{-1, 1}}, {{-1, 0}, {0, 1}}, false, -15, -15, false},
    {4, {{1, 1}}, {{1, 0}, {0, 1}}, false, -15, -15, false},
    {11, {{1, -1}, {1, 0}, {0, -1}}, {}, true, -3, 0, true},
    {10, {{-1, -1}, {-1, 0}, {0, -1}}, {}, true, -3, 0, true},
    {9, {{-1, 1}, {-1, 0}, {0, 1}}, {}, true, -3, 0, true},
    {8, {{1, 1}, {1, 0}, {0, 1}}, {}, false, -9, -9, false},
};

void plain_coast_rule(World& w, const std::vector<ColorRule>& cc, int x, int y,
                      const CoastRule& rule) {
  const std::int32_t a = rule.own_colour;
  // Lives across the whole list of other colours, so an item chosen for one colour is given again
  // after each later one, offset draws included, even if that colour matches no row. A later match
  // that picks 0 clears it.
  std::int32_t chosen = 0;
  for (const std::int32_t b : rule.other_colours) {
    if (K(w, x, y) != a) continue;
    for (const CoastRowText& row : kCoastText) {
      bool match = true;
      for (const Cell c : row.other) match = match && K(w, x + c.dx, y + c.dy) == b;
      for (const Cell c : row.own) match = match && K(w, x + c.dx, y + c.dy) == a;
      if (!match) continue;
      w.tile.at(x, y) = static_cast<std::uint16_t>(
          pick(rule.tile_slots[static_cast<std::size_t>(row.slot)], w.rng));
      chosen = pick(rule.item_slots[static_cast<std::size_t>(row.slot)], w.rng);
      if (row.random) {
        // In these rows mode 2 keeps the cell's altitude but still takes the draw, so the random
        // stream stays the same in every mode.
        const std::int32_t z = random_between(w.rng, row.low, row.high);
        if (rule.mode != 2) w.z.set(x, y, z);
      } else {
        w.z.set(x, y, row.low);
      }
      if (row.mark) w.mark.set(x, y, 1);
    }
    if (chosen != 0) {
      // Mode 0 puts the item on the cell itself, -1 on (x - 1, y - 1), and 1 or more on (x + 1, y
      // + 1). A target off the grid gets nothing and takes no offset draw.
      const int f = rule.mode < 1 ? rule.mode : 1;
      const int ix = x + f, iy = y + f;
      if (ix >= 0 && iy >= 0 && ix < grid_width() && iy < grid_height())
        plain_give_item(w, cc, a, ix, iy, chosen);
    }
  }
}

// What counts as differing is left to the rule using the row. Only texture smoothing reads side,
// which picks the altitude treatment, and d, which names the pair of opposite cells to sum.
struct BorderRowText {
  int slot;
  std::vector<Cell> differ;
  int side;
  Cell d;  // level sum Z(d) + Z(-d)
};

// Diagonals come first, then sides, then corners, and the last match wins, though earlier matches
// may have drawn too. When only (1, 0) and (0, -1) differ, slots 2, 3 and 11 match in turn and
// slot 11 stays, with the sum Z(1, -1) + Z(-1, 1).
const std::vector<BorderRowText> kBorderText = {
    {7, {{1, -1}}, 2, {1, -1}},
    {6, {{-1, -1}}, 1, {-1, -1}},
    {5, {{-1, 1}}, 2, {-1, 1}},
    {4, {{1, 1}}, 2, {1, 1}},
    {2, {{0, -1}}, 1, {0, -1}},
    {0, {{0, 1}}, 2, {0, 1}},
    {3, {{1, 0}}, 2, {1, 0}},
    {1, {{-1, 0}}, 1, {-1, 0}},
    {11, {{1, 0}, {0, -1}}, 2, {1, -1}},
    {10, {{-1, 0}, {0, -1}}, 1, {-1, -1}},
    {9, {{-1, 0}, {0, 1}}, 2, {-1, 1}},
    {8, {{1, 0}, {0, 1}}, 2, {1, 1}},
};

void plain_texture_rule(World& w, int x, int y, const TextureSmoothRule& rule) {
  int side = 0;
  std::int32_t sum = 0;
  for (const std::int32_t e : rule.own_colours)
    for (const std::int32_t f : rule.other_colours) {
      // The mark is set only after both loops, so it never cuts this rule short, but it stops the
      // texture rules that follow. A mark from a coast row stops this one too.
      if (w.mark.at(x, y) != 0 || K(w, x, y) != e) continue;
      for (const BorderRowText& row : kBorderText) {
        bool match = true;
        for (const Cell c : row.differ) {
          const std::int32_t k = K(w, x + c.dx, y + c.dy);
          // An other colour of 0 stands for every colour but e. Any other value must match
          // exactly; it may even equal e, and then matches inside a plain patch.
          match = match && (f == 0 ? k != e : k == f);
        }
        if (!match) continue;
        w.tile.at(x, y) = static_cast<std::uint16_t>(
            pick(rule.tile_slots[static_cast<std::size_t>(row.slot)], w.rng));
        side = row.side;
        sum =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(Z(w, x + row.d.dx, y + row.d.dy)) +
                                      static_cast<std::uint32_t>(Z(w, x - row.d.dx, y - row.d.dy)));
      }
    }
  if (side != 0) w.mark.set(x, y, 1);
  // A cell with a mapz value keeps its altitude but still counts as smoothed, so the mark has to
  // be set before this return.
  if (w.mapz.at(x, y) != 0) return;
  // Modes below 1 change no altitude. Otherwise the cell takes half the sum, rounded towards zero,
  // so -3 gives -1. In mode 2 a row of side 2 then replaces that by a draw from 20 to 30.
  if (side >= 1 && rule.mode >= 1) w.z.set(x, y, sum / 2);
  if (side == 2 && rule.mode == 2) w.z.set(x, y, random_between(w.rng, 20, 30));
}

void plain_cliffs(World& w, const CliffTable& t, int x, int y) {
  const std::int32_t c = t.cliff_colour;
  if (K(w, x, y) != c) return;
  // The altitude goes to 0 for any cell of the cliff colour, even when no group holds or no record
  // matches.
  w.z.set(x, y, 0);
  const auto k = [&](int dx, int dy) { return K(w, x + dx, y + dy); };
  struct GroupText {
    bool holds;
    const std::int32_t* fixed;
    Cell a;
    Cell b;
    bool compare_b;
  };
  // The index ties each row to t.groups[g], so the order is part of the rules. Groups are not
  // exclusive: where cliffs cross, all four neighbours are c and groups 0, 1, 6, 7, 8 and 9 hold,
  // each able to overwrite the tile before it. The last four are bends and look only at the
  // diagonal cell opposite, without colours_b.
  const GroupText groups[10] = {
      {k(-1, 0) == c && k(1, 0) == c, nullptr, {0, -1}, {0, 1}, true},
      {k(0, -1) == c && k(0, 1) == c, nullptr, {-1, 0}, {1, 0}, true},
      {k(0, 1) == c && k(0, -1) != c, &t.cliff_tile_1, {-1, 0}, {1, 0}, true},
      {k(-1, 0) == c && k(1, 0) != c, &t.cliff_tile_2, {0, -1}, {0, 1}, true},
      {k(0, -1) == c && k(0, 1) != c, nullptr, {-1, 0}, {1, 0}, true},
      {k(1, 0) == c && k(-1, 0) != c, &t.cliff_tile_2, {0, -1}, {0, 1}, true},
      {k(-1, 0) == c && k(0, -1) == c, &t.cliff_tile_3, {1, 1}, {}, false},
      {k(1, 0) == c && k(0, -1) == c, &t.cliff_tile_2, {-1, 1}, {}, false},
      {k(1, 0) == c && k(0, 1) == c, &t.cliff_tile_2, {-1, -1}, {}, false},
      {k(-1, 0) == c && k(0, 1) == c, &t.cliff_tile_2, {1, -1}, {}, false},
  };
  for (int g = 0; g < 10; ++g) {
    const GroupText& grp = groups[g];
    if (!grp.holds) continue;
    if (grp.fixed) w.tile.at(x, y) = static_cast<std::uint16_t>(*grp.fixed);
    for (const CliffRecord& rec : t.groups[static_cast<std::size_t>(g)])
      for (const std::int32_t a : rec.colours_a) {
        bool match = false;
        if (!grp.compare_b) {
          match = a == k(grp.a.dx, grp.a.dy);
        } else {
          for (const std::int32_t b : rec.colours_b)
            if (a == k(grp.a.dx, grp.a.dy) && b == k(grp.b.dx, grp.b.dy)) {
              match = true;
              break;
            }
        }
        if (!match) continue;
        std::int32_t tile;
        if (rec.tile_3 != 0) {
          const std::int32_t i = random_between(w.rng, 0, 2);
          tile = i == 0 ? rec.tile_1 : i == 1 ? rec.tile_2 : rec.tile_3;
        } else if (rec.tile_2 != 0) {
          tile = random_between(w.rng, 0, 1) == 0 ? rec.tile_1 : rec.tile_2;
        } else {
          tile = rec.tile_1;
        }
        w.tile.at(x, y) = static_cast<std::uint16_t>(tile);
      }
  }
}

void plain_item_rule(World& w, const std::vector<ColorRule>& cc, int x, int y,
                     const ItemsSmoothRule& rule) {
  for (const std::int32_t a : rule.own_colours) {
    // An item already on the cell, whether from a coast rule or from an earlier colour or rule
    // here, ends the matter, so a cell gets its smoothing item once.
    if (K(w, x, y) != a || w.statics.head(x, y) != 0 || w.mark.at(x, y) != 0) continue;
    std::int32_t tile = 0;
    for (const BorderRowText& row : kBorderText) {
      bool match = true;
      for (const Cell c : row.differ) match = match && K(w, x + c.dx, y + c.dy) != a;
      if (match) tile = pick(rule.item_slots[static_cast<std::size_t>(row.slot)], w.rng);
    }
    // Reached when no row matches and also when the last matching row picked 0. The fallback is
    // slot 5's first tile, without a draw even if that slot has a second.
    if (tile == 0) tile = rule.item_slots[5].first;
    plain_give_item(w, cc, a, x, y, tile);
  }
}

void plain_sweep(World& w, const Tables& t) {
  // Each cell goes through all four stages before the next begins, y running fastest. The order
  // shows in the results: a texture average reads altitudes already rewritten at x - 1 and still
  // untouched at x + 1, and a coast rule can drop an item on a cell whose turn is yet to come.
  for (int x = w.rect.min_x; x < w.rect.max_x; ++x)
    for (int y = w.rect.min_y; y < w.rect.max_y; ++y) {
      for (const CoastRule& rule : t.coast) plain_coast_rule(w, t.colours.coast, x, y, rule);
      for (const TextureSmoothRule& rule : t.textures) plain_texture_rule(w, x, y, rule);
      plain_cliffs(w, t.cliffs, x, y);
      for (const ItemsSmoothRule& rule : t.items) plain_item_rule(w, t.colours.coast, x, y, rule);
    }
}

// ---- random areas and tables ----

constexpr std::int32_t A = 0x3A7F20, B = 0x102080, C = 0xC0B070, D = 0x606060, Q = 0x5A3010,
                       L = 0x00FFEE;  // Q: cliff colour; L: listed first in color_coast only
const std::array<std::int32_t, 5> kPalette{A, B, C, D, Q};

// The tiles tell their slot: with base 0x1000, slot 11 holds 0x100B and, in about two of five
// cases, 0x104B as the second. With zeros set, about one first tile in four is 0.
std::array<Slot, 12> random_slots(std::mt19937& gen, std::int32_t base, bool zeros) {
  std::array<Slot, 12> slots{};
  for (int i = 0; i < 12; ++i) {
    Slot& s = slots[static_cast<std::size_t>(i)];
    s.first = base + i;
    if (zeros && gen() % 4 == 0) s.first = 0;
    if (gen() % 5 < 2) s.second = base + 0x40 + i;
  }
  return slots;
}

// Colours and modes are fixed to reach particular cases; gen decides only the slots and the cliff
// records. The bases lie far enough apart that a wrong tile points to the rule it came from.
Tables random_tables(std::mt19937& gen) {
  Tables t;
  // color_coast: L first (no draw for its items), then A, a fixed range, C and B.
  t.colours.coast = {{static_cast<std::uint32_t>(L), 1, -2, 3},
                     {static_cast<std::uint32_t>(A), 1, 1, 4},
                     {0x777777u, 1, 5, 5},
                     {static_cast<std::uint32_t>(C), 1, -1, 1},
                     {static_cast<std::uint32_t>(B), 1, 0, 2},
                     {static_cast<std::uint32_t>(A), 1, 9, 9}};
  // D has no record: its items take no draw.
  const auto coast_rule = [&](std::int32_t own, std::vector<std::int32_t> others, int mode,
                              std::int32_t base) {
    CoastRule r;
    r.own_colour = own;
    r.other_colours = std::move(others);
    r.mode = mode;
    r.tile_slots = random_slots(gen, base, false);
    r.item_slots = random_slots(gen, base + 0x800, true);
    t.coast.push_back(r);
  };
  coast_rule(A, {B, C, D}, 0, 0x1000);
  // With the other colour equal to the own, a cell amid its own colour matches all twelve rows, so
  // a uniform neighbourhood is not idle for this rule.
  coast_rule(B, {A, B, C}, 1, 0x1100);  // lists its own colour
  coast_rule(C, {A, D}, 2, 0x1200);
  coast_rule(D, {C, B, Q, C}, 3, 0x1300);  // C twice
  coast_rule(A, {D, B}, -1, 0x1400);
  coast_rule(L, {A}, 0, 0x1500);

  const auto texture_rule = [&](std::vector<std::int32_t> own, std::vector<std::int32_t> others,
                                int mode, std::int32_t base) {
    TextureSmoothRule r;
    r.own_colours = std::move(own);
    r.other_colours = std::move(others);
    r.mode = mode;
    r.tile_slots = random_slots(gen, base, false);
    t.textures.push_back(r);
  };
  // A list past 16 colours is looked up rather than walked: colours painted
  // nowhere around the named ones, some named twice.
  const auto long_list = [](std::vector<std::int32_t> named) {
    std::vector<std::int32_t> list;
    // The names go in after fillers 1, 5, 9 and so on, taken from the back and so in reverse
    // order. There is room for six; {D, C, D} makes a list of 27.
    for (std::int32_t i = 0; i < 24; ++i) {
      list.push_back(0x7A0000 + i);
      if (i % 4 == 1 && !named.empty()) {
        list.push_back(named.back());
        named.pop_back();
      }
    }
    return list;
  };
  texture_rule({B, D}, {A, C}, 0, 0x2000);
  texture_rule(long_list({D, C, D}), long_list({B, A, B, Q}), 2, 0x2080);
  texture_rule({A}, {0}, 1, 0x2100);
  texture_rule(long_list({B}), long_list({0, C, 0}), 1, 0x2180);
  texture_rule({C, A, C}, {C, B}, 2, 0x2200);  // C twice, and against itself
  texture_rule({D, C}, {0, A}, 2, 0x2300);
  texture_rule({0, B}, {0}, 1, 0x2400);                        // unpainted cells too
  texture_rule(long_list({A}), long_list({D, A}), 1, 0x2480);  // against itself, looked up

  const auto item_rule = [&](std::vector<std::int32_t> own, std::int32_t base) {
    ItemsSmoothRule r;
    r.own_colours = std::move(own);
    r.item_slots = random_slots(gen, base, true);
    t.items.push_back(r);
  };
  item_rule({C, D}, 0x3000);
  item_rule({A, C, B}, 0x3100);  // C again: only the first rule acts on it
  item_rule({D, Q}, 0x3200);
  item_rule(long_list({L, 0, L, 0}), 0x3280);  // lone and unpainted cells

  t.cliffs.cliff_tile_1 = 0x4001;
  t.cliffs.cliff_tile_2 = 0x4002;
  t.cliffs.cliff_tile_3 = 0x4003;
  t.cliffs.cliff_colour = Q;
  const auto colours = [&] {
    std::vector<std::int32_t> list;
    const int n = 1 + static_cast<int>(gen() % 3);
    for (int i = 0; i < n; ++i) list.push_back(kPalette[gen() % 4]);  // no cliff colour
    if (gen() % 6 == 0) list.push_back(0);
    return list;
  };
  for (int g = 0; g < kCliffGroups; ++g)
    for (int n = 0; n < 3; ++n) {
      CliffRecord rec;
      rec.colours_a = colours();
      rec.colours_b = colours();
      const std::int32_t base = 0x5000 + g * 0x10 + n * 4;
      rec.tile_1 = base;
      // The three records of a group cover each way of choosing a tile: one tile, two, and three
      // with the middle one sometimes 0.
      if (n >= 1) rec.tile_2 = n == 2 && gen() % 2 ? 0 : base + 1;  // a 0 beside tile_3
      if (n == 2) rec.tile_3 = base + 2;
      t.cliffs.groups[static_cast<std::size_t>(g)].push_back(rec);
    }
  return t;
}

// Paints the working rectangle and two cells around it in patches of colour,
// with cliff lines, and gives the cells start altitudes, tiles and mapz values.
void paint_area(World& w, std::mt19937& gen) {
  const int x0 = std::max(w.rect.min_x - 2, 0), x1 = std::min(w.rect.max_x + 2, kMapWidth);
  const int y0 = std::max(w.rect.min_y - 2, 0), y1 = std::min(w.rect.max_y + 2, kMapHeight);
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y) {
      // Rolls 0 to 3 copy the cell at x - 1 and 4 to 7 the one at y - 1, which grows patches; the
      // rest keep a fresh colour, now and then 0. In the first column rolls below 4 fall through
      // to y - 1.
      const unsigned roll = static_cast<unsigned>(gen() % 10);
      std::int32_t colour = gen() % 40 == 0 ? 0 : kPalette[gen() % 4];
      if (roll < 4 && x > x0)
        colour = w.karte.at(x - 1, y);
      else if (roll < 8 && y > y0)
        colour = w.karte.at(x, y - 1);
      w.karte.at(x, y) = colour;
      w.z.set(x, y, static_cast<std::int32_t>(gen() % 21) - 10);
      w.tile.at(x, y) = 0x00A8 + static_cast<std::int32_t>(gen() % 4);
      // About one cell in nine gets a value other than 0, which makes texture smoothing leave its
      // altitude alone.
      w.mapz.at(x, y) =
          static_cast<std::int8_t>(gen() % 8 == 0 ? static_cast<std::int32_t>(gen() % 7) - 3 : 0);
    }
  // Cliff lines: horizontal and vertical runs that cross and end.
  for (int n = 0; n < 12; ++n) {
    const bool along_x = gen() % 2 == 0;
    int x = x0 + static_cast<int>(gen() % static_cast<unsigned>(x1 - x0));
    int y = y0 + static_cast<int>(gen() % static_cast<unsigned>(y1 - y0));
    for (int len = 2 + static_cast<int>(gen() % 10); len > 0 && x < x1 && y < y1; --len) {
      w.karte.at(x, y) = Q;
      (along_x ? x : y) += 1;
    }
  }
  // A few lone cells of the colour only color_coast lists first.
  for (int n = 0; n < 6; ++n)
    w.karte.at(x0 + static_cast<int>(gen() % static_cast<unsigned>(x1 - x0)),
               y0 + static_cast<int>(gen() % static_cast<unsigned>(y1 - y0))) = L;
}

struct Area {
  const char* name;
  Rect rect;
};

TEST(SweepAgainstPlainListWalk, SameGridsItemsAndRandomStream) {
  const Area areas[] = {
      {"inside", {100, 200, 148, 248}},
      {"at x=0 and y=0", {0, 0, 48, 48}},
      {"at the far edges", {kMapWidth - 48, kMapHeight - 48, kMapWidth, kMapHeight}},
  };
  const std::uint32_t seeds[] = {1u, 20240611u, 0xDEADBEEFu};
  for (const Area& area : areas)
    for (const std::uint32_t seed : seeds) {
      SCOPED_TRACE(std::string(area.name) + ", seed " + std::to_string(seed));
      std::mt19937 gen(seed);
      const Tables tables = random_tables(gen);
      auto fast = make_world();
      auto plain = make_world();
      fast->rect = plain->rect = area.rect;
      std::mt19937 paint_gen(seed + 1);
      paint_area(*fast, paint_gen);
      // Reseeding repeats the same numbers, so both worlds start out equal cell for cell.
      paint_gen.seed(seed + 1);
      paint_area(*plain, paint_gen);
      random_seed(fast->rng, seed);
      random_seed(plain->rng, seed);

      run_cell_sweep(*fast, tables.colours, tables.coast, tables.textures, tables.items,
                     tables.cliffs);
      plain_sweep(*plain, tables);

      // Equal state and count show that both sweeps took the same draws, even where a draw leaves
      // no trace in the grids.
      EXPECT_EQ(fast->rng.state, plain->rng.state);
      EXPECT_EQ(fast->rng.draws, plain->rng.draws);
      EXPECT_GT(plain->rng.draws, 1000u);
      // Looks one cell further than was painted on each side, so that a write outside the
      // rectangle shows up too. The limit is the grid's, not the map's, because item targets are
      // checked against the grid.
      const int x0 = std::max(area.rect.min_x - 3, 0),
                x1 = std::min(area.rect.max_x + 3, grid_width());
      const int y0 = std::max(area.rect.min_y - 3, 0),
                y1 = std::min(area.rect.max_y + 3, grid_height());
      int differences = 0, lists = 0, marks = 0;
      for (int x = x0; x < x1 && differences < 10; ++x)
        for (int y = y0; y < y1 && differences < 10; ++y) {
          const auto fast_items = items_at(*fast, x, y);
          const auto plain_items = items_at(*plain, x, y);
          bool same = fast->karte.at(x, y) == plain->karte.at(x, y) &&
                      fast->tile.at(x, y) == plain->tile.at(x, y) &&
                      fast->z.at(x, y) == plain->z.at(x, y) &&
                      fast->mark.at(x, y) == plain->mark.at(x, y) &&
                      fast->mapz.at(x, y) == plain->mapz.at(x, y) &&
                      fast->statics.has_list(x, y) == plain->statics.has_list(x, y) &&
                      fast_items.size() == plain_items.size();
          for (std::size_t i = 0; same && i < fast_items.size(); ++i)
            same = fast_items[i].tile == plain_items[i].tile &&
                   fast_items[i].z == plain_items[i].z && fast_items[i].hue == plain_items[i].hue;
          if (!same) {
            ++differences;
            ADD_FAILURE() << "cell (" << x << ", " << y << ") differs";
          }
          lists += plain->statics.has_list(x, y);
          marks += plain->mark.at(x, y);
        }
      // The areas do reach the shapes the comparison is about.
      EXPECT_GT(lists, 200);
      EXPECT_GT(marks, 50);
    }
}

// Colour lists of 200,000 colours painted nowhere act as the few painted
// colours among them: the same grids, items and draws. Walked for every cell,
// such lists would take minutes on this area.
TEST(SweepAgainstPlainListWalk, LongColourListsActAsThePaintedColoursInThem) {
  std::mt19937 gen(77);
  Tables shorter = random_tables(gen);
  shorter.coast.clear();
  shorter.textures.resize(1);
  shorter.items.resize(1);
  shorter.textures[0].own_colours = {A, D};
  shorter.textures[0].other_colours = {B, 0};
  shorter.items[0].own_colours = {0, C};
  Tables longer = shorter;
  const auto padded = [](std::vector<std::int32_t> named) {
    std::vector<std::int32_t> list;
    for (std::int32_t i = 0; i < 200'000; ++i) list.push_back(0x7A0000 + i);
    // Each position allows for the insertions before it, so the names land at indexes 60,000 and
    // 120,000 in their given order. That order has to hold, since it decides which colour pair
    // writes the tile last.
    for (std::size_t i = 0; i < named.size(); ++i)
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(60'000 * (i + 1)), named[i]);
    return list;
  };
  longer.textures[0].own_colours = padded({A, D});
  longer.textures[0].other_colours = padded({B, 0});
  longer.items[0].own_colours = padded({0, C});

  auto a = make_world(), b = make_world();
  a->rect = b->rect = Rect{0, 0, 512, 512};
  std::mt19937 paint_gen(78);
  paint_area(*a, paint_gen);
  paint_gen.seed(78);
  paint_area(*b, paint_gen);
  random_seed(a->rng, 5);
  random_seed(b->rng, 5);
  run_cell_sweep(*a, longer.colours, longer.coast, longer.textures, longer.items, longer.cliffs);
  run_cell_sweep(*b, shorter.colours, shorter.coast, shorter.textures, shorter.items,
                 shorter.cliffs);
  EXPECT_EQ(a->rng.draws, b->rng.draws);
  EXPECT_EQ(a->rng.state, b->rng.state);
  int differences = 0, marks = 0, lists = 0;
  for (int x = 0; x < 514 && differences < 10; ++x)
    for (int y = 0; y < 514 && differences < 10; ++y) {
      const auto ia = items_at(*a, x, y), ib = items_at(*b, x, y);
      bool same = a->tile.at(x, y) == b->tile.at(x, y) && a->z.at(x, y) == b->z.at(x, y) &&
                  a->mark.at(x, y) == b->mark.at(x, y) && ia.size() == ib.size();
      for (std::size_t i = 0; same && i < ia.size(); ++i)
        same = ia[i].tile == ib[i].tile && ia[i].z == ib[i].z;
      if (!same) {
        ++differences;
        ADD_FAILURE() << "cell (" << x << ", " << y << ") differs";
      }
      marks += b->mark.at(x, y);
      lists += !ib.empty();
    }
  // Worlds in which the rules never acted would be equal as well, so enough cells must have been
  // marked and given items.
  EXPECT_GT(marks, 1000);
  EXPECT_GT(lists, 1000);
}

}  // namespace
}  // namespace terravel
