// The per-cell stages build lookups once per job instead of walking the rule
// lists for every cell. These tests run each stage next to a plain
// list-walking version of it on randomly painted corners of the map and demand
// the same grids, the same static item lists and the same random stream.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "scripts/colour_tables.h"
#include "scripts/mountain_table.h"
#include "scripts/texture_groups.h"
#include "stages/altitude_merge.h"
#include "stages/coast_marking.h"
#include "stages/colour_conversion.h"
#include "stages/item_placement.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_of;

using testing::make_world;

// ---- plain list-walking versions ----

std::int32_t walk_pick_tile(const TextureGroups& groups, std::int32_t id, Random& rng) {
  // The first group with the id decides, even an empty one, so a later duplicate is never reached.
  // An id found in no group gives tile 0 without a draw.
  for (const TextureGroup& g : groups.groups) {
    if (g.id != id) continue;
    // A negative count was read as such; -1 stands for it here.
    const std::int32_t count = g.negative_count ? -1 : g.count;
    if (count == 0) return 0;
    // Counts are 1-based, hence the - 1. With count 1 the range is 1..1, which takes no draw; with
    // -1 it is reversed and its values run from 1 upward, so the index never falls below 0.
    return g.tiles[static_cast<std::size_t>(random_between(rng, 1, count) - 1)];
  }
  return 0;
}

// Columns outside, rows inside: each draw moves the shared random stream, so another cell order
// would give other values. Tile is drawn before altitude for the same reason.
void walk_convert_colours(World& w, const ColourTables& t, const TextureGroups& groups) {
  for (int x = w.rect.min_x; x < w.rect.max_x; ++x) {
    for (int y = w.rect.min_y; y < w.rect.max_y; ++y) {
      // What a cell keeps when neither list has its colour, as with 0x7F00FF in these tables.
      w.tile.at(x, y) = 168;
      w.z.set(x, y, -5);
      w.mark.set(x, y, 0);
      // A colour in both lists is converted twice and the coast result stays, but the draws of the
      // area pass are still spent. For 0x30C030 the area rule gives tile 0 and altitude 6 without
      // a draw; then the coast rule draws one of four tiles and an altitude from 1..4.
      for (const auto* list : {&t.area, &t.coast}) {
        for (const ColorRule& rule : *list) {
          if (rule.colour != static_cast<std::uint32_t>(w.karte.at(x, y))) continue;
          w.tile.at(x, y) = static_cast<std::uint16_t>(walk_pick_tile(groups, rule.group, w.rng));
          w.z.set(x, y, random_between(w.rng, rule.min_z, rule.max_z));
          // Leaves this list only: the first rule of a colour wins, and the next list is still
          // searched.
          break;
        }
      }
    }
  }
}

// Decides all cells on the untouched map first and repaints afterwards. The bounds keep two cells
// off the low edges, because the tests below look two cells away.
void walk_mark_coasts(World& w, const ColourTables& t) {
  const int x0 = std::max(w.rect.min_x, 2), x1 = std::min(w.rect.max_x, 6143);
  const int y0 = std::max(w.rect.min_y, 2), y1 = std::min(w.rect.max_y, 4095);
  // Writing straight into karte would let a repainted cell change the tests of its neighbours.
  // Since 0 means none, a pair whose coast colour is 0 repaints nothing.
  auto coast = std::make_unique<Grid<std::int32_t>>();  // pending coast colours, 0 = none
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1; ++y) {
      // The step of 2 walks pairs, and p + 1 < size drops a last record without a partner. There
      // is no break, so the last pair of a terrain wins: 0x30C030 first gets 0xC0C060 pending,
      // then 0x7A7A7A.
      for (std::size_t p = 0; p + 1 < t.coast.size(); p += 2) {
        const auto a = static_cast<std::int32_t>(t.coast[p].colour);
        const auto b = static_cast<std::int32_t>(t.coast[p + 1].colour);
        if (w.karte.at(x, y) != a) continue;
        auto K = [&](int dx, int dy) { return w.karte.get(x + dx, y + dy); };
        // Three sets of four: another colour two cells off straight, with both neighbours across
        // that direction still a; two cells off diagonally, with the two neighbours on that side
        // still a; or two cells off in two perpendicular directions at once. If a fills x <= 10
        // with a straight edge, cells 9 and 10 hold and cell 8 does not, so the coast is two cells
        // wide.
        const bool hold = (K(0, -2) != a && K(-1, 0) == a && K(1, 0) == a) ||
                          (K(0, 2) != a && K(-1, 0) == a && K(1, 0) == a) ||
                          (K(2, 0) != a && K(0, -1) == a && K(0, 1) == a) ||
                          (K(-2, 0) != a && K(0, -1) == a && K(0, 1) == a) ||
                          (K(2, -2) != a && K(1, 0) == a && K(0, -1) == a) ||
                          (K(-2, -2) != a && K(-1, 0) == a && K(0, -1) == a) ||
                          (K(-2, 2) != a && K(-1, 0) == a && K(0, 1) == a) ||
                          (K(2, 2) != a && K(1, 0) == a && K(0, 1) == a) ||
                          (K(2, 0) != a && K(0, -2) != a) || (K(-2, 0) != a && K(0, -2) != a) ||
                          (K(-2, 0) != a && K(0, 2) != a) || (K(2, 0) != a && K(0, 2) != a);
        if (hold) coast->at(x, y) = b;
      }
    }
  }
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (coast->at(x, y) != 0) w.karte.at(x, y) = coast->at(x, y);
}

void walk_merge_altitude(World& w, const MountainTable& table) {
  for (int x = w.rect.min_x; x < w.rect.max_x; ++x) {
    for (int y = w.rect.min_y; y < w.rect.max_y; ++y) {
      const std::int32_t offset = w.mapz.at(x, y);
      // A cell without an offset is left entirely alone: even an altitude above 127 stays and
      // takes no draw.
      if (offset == 0) continue;
      std::int32_t z = w.z.at(x, y);
      z += offset;
      for (const MountainRecord& rec : table) {
        if (rec.colour != static_cast<std::uint32_t>(w.karte.at(x, y))) continue;
        // Takes the offset off again, but the limit below still applies. An altitude of 130 with
        // offset 10 goes to 140, back to 130, and is then replaced by a draw.
        if (rec.ignore_mapz != 0) z -= offset;
        // The first record of the colour decides, whether it ignores the offset or not.
        break;
      }
      // Tested after the records, so an ignored offset cannot cause a draw by itself. There is no
      // lower limit.
      if (z > 127) z = random_between(w.rng, 120, 125);
      w.z.set(x, y, z);
    }
  }
}

// Returns false and leaves height alone unless all four cells lie in the grid, margin included.
// The division truncates toward zero: a sum of -9 gives -2.
bool walk_ground(const World& w, int a, int b, std::int32_t& height) {
  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy)
      if (!Grid<std::int32_t>::inside(a + dx, b + dy)) return false;
  height = (w.z.at(a, b) + w.z.at(a + 1, b) + w.z.at(a, b + 1) + w.z.at(a + 1, b + 1)) / 4;
  return true;
}

void walk_place_items(World& w, const ItemTable& table, std::int32_t factor) {
  for (int x = w.rect.min_x; x < w.rect.max_x; ++x) {
    for (int y = w.rect.min_y; y < w.rect.max_y; ++y) {
      if (w.mark.at(x, y) != 0) continue;
      // No break at this level: each block with the cell's colour makes its own draw, in table
      // order.
      for (const ItemBlock& block : table) {
        if (block.colour != w.karte.at(x, y)) continue;
        std::int32_t c = random_between(w.rng, 0, factor);
        for (const ItemChoice& choice : block.choices) {
          // Weights are taken off the draw until it is 0 or less. With weights 50 and 50, draws
          // 0..50 take the first choice and 51..100 the second; what is left above 0 after the
          // last choice places nothing.
          c -= choice.weight;
          if (c > 0) continue;
          for (std::size_t i = 0; i < choice.parts.size(); ++i) {
            const ItemPart& p1 = choice.parts[0];
            const ItemPart& p = choice.parts[i];
            std::int32_t ground = 0;
            // Skips this part alone when its own cell is outside the grid. The ground is always
            // the first part's, so if that is missing, every part of the choice is skipped.
            if (!Grid<std::int32_t>::inside(x + p.dx, y + p.dy) ||
                !walk_ground(w, x + p1.dx, y + p1.dy, ground))
              continue;
            // Later parts are raised by the first part's offset too. With offsets 2 and 20 on
            // ground 10, the parts stand at 12 and 32.
            const std::int32_t z =
                i == 0 ? ground + p1.z_offset : ground + p.z_offset + p1.z_offset;
            w.statics.append(x + p.dx, y + p.dy, StaticItem{p.tile, z, p.hue});
          }
          // The choice is used up even if it has no parts or all of them were skipped; no later
          // choice of the block is tried.
          break;
        }
      }
    }
  }
}

// ---- painted scenes ----

struct Scene {
  // The maximum edges are exclusive.
  Rect rect;
  std::uint32_t seed;
};

std::string describe(const Scene& s) {
  std::ostringstream out;
  out << "rect (" << s.rect.min_x << "," << s.rect.min_y << ")-(" << s.rect.max_x << ","
      << s.rect.max_y << ") seed " << s.seed;
  return out.str();
}

// Working rectangles in the middle of the map, at its low and far corners, and
// a thin custom one; each with a few seeds.
std::vector<Scene> scenes() {
  // The corner rectangles make the stages meet the clamped bounds of coast marking and item parts
  // that fall outside the grid. Five rectangles with three seeds give 15 scenes.
  const Rect rects[] = {{1000, 2000, 1064, 2064},
                        {0, 0, 64, 64},
                        {6080, 4032, 6144, 4096},
                        {3, 4090, 9, 4096},
                        {6138, 7, 6144, 90}};
  std::vector<Scene> out;
  for (const Rect& r : rects)
    for (std::uint32_t seed : {1u, 77u, 0xC0FFEEu}) out.push_back({r, seed});
  return out;
}

// The area around a rectangle that a stage may read or write.
Rect around(const Rect& r, int reach, int width, int height) {
  // The caller picks the upper limit: the map size stops at the map's edge, the grid size lets the
  // area run into the margin.
  return {std::max(r.min_x - reach, 0), std::max(r.min_y - reach, 0),
          std::min(r.max_x + reach, width), std::min(r.max_y + reach, height)};
}

// The colours the tables below act on, except 0xDEAD00, which is left out so that one mountain
// record matches no painted cell.
const std::int32_t kPalette[] = {0x000000, 0x112233, 0x2040A0, 0x30C030, 0x505050, 0x7F00FF,
                                 0x0000FF, 0xC0C060, 0x7A7A7A, 0xABCDEF, 0x606060};

// Paints both worlds alike: blobs of palette colours on the map around the
// rectangle, random altitudes, offsets and marks.
void paint(World& a, World& b, const Scene& s) {
  // The standard fixes the output of mt19937 but not that of its distributions, so the plain
  // remainder keeps a seed's scene the same with every library. below(n) gives 0..n - 1 and needs
  // n > 0.
  std::mt19937 gen(s.seed);
  auto below = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  const Rect area = around(s.rect, 4, kMapWidth, kMapHeight);
  const int w = area.max_x - area.min_x, h = area.max_y - area.min_y;
  const std::int32_t base = kPalette[below(std::size(kPalette))];
  for (int x = area.min_x; x < area.max_x; ++x)
    for (int y = area.min_y; y < area.max_y; ++y) a.karte.at(x, y) = base;
  // One blob for every 24 cells, each 1 to 12 cells a side before clipping; a 72 x 72 area gets
  // 216. Later blobs cover earlier ones.
  for (int n = w * h / 24; n > 0; --n) {
    const int x0 = area.min_x + below(w), y0 = area.min_y + below(h);
    const int x1 = std::min(x0 + 1 + below(12), area.max_x);
    const int y1 = std::min(y0 + 1 + below(12), area.max_y);
    const std::int32_t colour = kPalette[below(std::size(kPalette))];
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) a.karte.at(x, y) = colour;
  }
  // Altitudes, offsets and marks reach into the margin as well.
  const Rect grid = around(s.rect, 8, grid_width(), grid_height());
  // Eight cells are enough for the item table: a first part lies up to 6 cells off, and its ground
  // reads one cell further.
  for (int x = grid.min_x; x < grid.max_x; ++x) {
    for (int y = grid.min_y; y < grid.max_y; ++y) {
      // Runs from -140 to 140, so some cells are above 127 before any offset is added.
      a.z.set(x, y, below(281) - 140);
      // At least half the cells get offset 0, the case the altitude merge skips; the others span
      // the whole signed byte.
      a.mapz.at(x, y) = static_cast<std::int8_t>(below(2) ? 0 : below(256) - 128);
      a.mark.set(x, y, below(5) == 0 ? 1 : 0);
      a.tile.at(x, y) = static_cast<std::uint16_t>(below(0x4000));
    }
  }
  // Copied, not painted again: the generator has moved on and would give other values.
  for (int x = grid.min_x; x < grid.max_x; ++x) {
    for (int y = grid.min_y; y < grid.max_y; ++y) {
      b.karte.at(x, y) = a.karte.at(x, y);
      b.z.set(x, y, a.z.at(x, y));
      b.mapz.at(x, y) = a.mapz.at(x, y);
      b.mark.set(x, y, a.mark.at(x, y));
      b.tile.at(x, y) = a.tile.at(x, y);
    }
  }
  a.rect = b.rect = s.rect;
  // Equal seeds start both streams alike, so the states can be compared after the stage. The
  // product wraps as unsigned arithmetic.
  random_seed(a.rng, s.seed * 2654435761u);
  random_seed(b.rng, s.seed * 2654435761u);
}

// Every grid, every static list and the random stream; the first differing cell
// of each grid is named.
void expect_same(const World& real, const World& plain, const Scene& s) {
  SCOPED_TRACE(describe(s));
  // State and count reveal an extra or missing draw; a draw spent on the wrong cell shows in the
  // grids or items instead.
  EXPECT_EQ(real.rng.state, plain.rng.state);
  EXPECT_EQ(real.rng.draws, plain.rng.draws);
  const Rect grid = around(s.rect, 8, grid_width(), grid_height());
  // Taking a member pointer lets one lambda serve grids of different cell types. Its return ends
  // the search in one grid, and the others are still compared.
  auto first_difference = [&](auto member, const char* name) {
    for (int x = grid.min_x; x < grid.max_x; ++x)
      for (int y = grid.min_y; y < grid.max_y; ++y)
        if ((real.*member).at(x, y) != (plain.*member).at(x, y)) {
          ADD_FAILURE() << name << " differs at (" << x << ", " << y
                        << "): " << int64_t{(real.*member).at(x, y)} << " against "
                        << int64_t{(plain.*member).at(x, y)};
          return;
        }
  };
  first_difference(&World::karte, "karte");
  first_difference(&World::z, "z");
  first_difference(&World::mark, "mark");
  first_difference(&World::tile, "tile");
  for (int x = grid.min_x; x < grid.max_x; ++x) {
    for (int y = grid.min_y; y < grid.max_y; ++y) {
      const auto a = items_of(real.statics, x, y), b = items_of(plain.statics, x, y);
      bool same = a.size() == b.size();
      // Compared position by position, so the order of appending counts. Lists of different length
      // never enter the loop, which keeps b[i] in range.
      for (std::size_t i = 0; same && i < a.size(); ++i)
        same = a[i].tile == b[i].tile && a[i].z == b[i].z && a[i].hue == b[i].hue;
      if (!same) {
        ADD_FAILURE() << "static items differ at (" << x << ", " << y << "): " << a.size()
                      << " against " << b.size();
        return;
      }
    }
  }
}

// ---- tables: shared colours, duplicates, empty and missing groups, odd ranges ----

TextureGroups groups() {
  TextureGroups g;
  auto add = [&](std::int32_t id, std::int32_t count, std::int32_t first_tile) {
    TextureGroup group;
    group.id = id;
    group.count = count;
    // Consecutive tile numbers, so a differing tile shows which entry was picked.
    for (int i = 0; i < count; ++i) group.tiles[static_cast<std::size_t>(i)] = first_tile + i;
    g.groups.push_back(group);
  };
  add(1, 0, 0);       // no tiles
  add(2, 1, 0x101);   // one tile, no draw
  add(3, 4, 0x201);   // several
  add(3, 2, 0x2F1);   // same id again: never used
  add(4, 30, 0x300);  // full
  add(5, 2, 0x401);
  add(6, 0, 0);  // a negative count in the file
  // Must directly follow add(6, ...), as it marks the group added last.
  g.groups.back().negative_count = true;
  return g;  // group 9 is missing
}

ColourTables colour_tables() {
  ColourTables t;
  // Each row is colour, group, lowest and highest altitude. -5..-5 and 6..5 give their first value
  // without a draw, while 10..5 is reversed and draws from 10 upward. The second 0x505050 row is
  // never reached.
  t.area = {{0x112233, 3, 0, 10}, {0x2040A0, 2, -5, -5}, {0x505050, 4, 10, 5},
            {0x505050, 3, 0, 0},  {0x30C030, 9, 6, 5},   {0x0000FF, 1, 20, 30},
            {0x606060, 6, 1, 3},  {0xC0C060, 5, -10, 10}};
  // Pairs (terrain, coast); 0x30C030 has two pairs, 0x112233's coast colour is
  // 0, and the last record has no partner.
  t.coast = {{0x30C030, 3, 1, 4}, {0xC0C060, 4, 2, 3}, {0x2040A0, 5, 0, 1},
             {0xABCDEF, 2, 7, 7}, {0x30C030, 1, 0, 2}, {0x7A7A7A, 3, -3, 3},
             {0x112233, 2, 0, 0}, {0x000000, 1, 0, 0}, {0x505050, 3, 1, 9}};
  return t;
}

MountainTable mountain_table() {
  auto rec = [](std::uint32_t colour, std::int32_t ignore) {
    MountainRecord r;
    r.colour = colour;
    r.ignore_mapz = ignore;
    return r;
  };
  // First records win here too: 0x505050 ignores the offset, 0x2040A0 adds it, and the 5 is never
  // read.
  return {rec(0x505050, 1), rec(0x505050, 0), rec(0x2040A0, 0),
          rec(0x2040A0, 5), rec(0x7F00FF, 1), rec(0xDEAD00, 1)};
}

ItemTable item_table() {
  // Hue comes before dx and dy, in the order ItemPart is filled.
  auto part = [](std::int32_t tile, std::int32_t z, std::int32_t hue, std::int32_t dx,
                 std::int32_t dy) {
    return ItemPart{tile, z, hue, dx, dy};
  };
  ItemTable t;
  // With factor 100, draws 0..3 take the first choice, 4..19 the empty one, 20..29 the last, and
  // 30..100 run past the end. The weights 0 and -4 are never chosen, but the -4 shifts the later
  // bands up by 4.
  t.push_back(
      {0x112233,
       {{3, {part(0x1001, 0, 0, 0, 0)}},
        {0, {part(0x1002, 5, 0x21, 1, 0), part(0x1003, -2, 0, -3, -2)}},
        {-4, {part(0x1004, 1, 0, 2, 2)}},
        {20, {}},
        {10, {part(0x1005, 0, 0, 6, 6), part(0x1006, 3, 0, -6, 0), part(0x1007, 1, 0, 0, 5)}}}});
  t.push_back({0x2040A0,
               {{50, {part(0x2001, 2, 0x10, -1, -1), part(0x2002, 20, 0, 0, -1)}},
                {50, {part(0x2003, 0, 0, 5, 0), part(0x2004, 0, 0, -5, -5)}}}});
  // A second block of the same colour, so these cells draw twice.
  t.push_back({0x112233, {{1, {part(0x3001, 0, 0, 0, 0)}}, {0, {part(0x3002, 7, 3, 0, 1)}}}});
  // Weight 0 in first place is taken by a draw of 0 alone.
  t.push_back({0x7F00FF, {{0, {part(0x4001, 0, 0, -2, 0)}}}});
  // No choices, yet each unmarked cell of this colour still costs a draw.
  t.push_back({0x0000FF, {}});
  return t;
}

// ---- the comparisons ----

TEST(ListWalkingReference, ColourConversion) {
  const ColourTables tables = colour_tables();
  const TextureGroups g = groups();
  for (const Scene& s : scenes()) {
    auto real = make_world(), plain = make_world();
    paint(*real, *plain, s);
    convert_colours(*real, tables, g);
    walk_convert_colours(*plain, tables, g);
    expect_same(*real, *plain, s);
  }
}

TEST(ListWalkingReference, CoastMarking) {
  const ColourTables tables = colour_tables();
  for (const Scene& s : scenes()) {
    auto real = make_world(), plain = make_world();
    paint(*real, *plain, s);
    mark_coasts(*real, tables);
    // The plain version draws nothing, so equal streams also demand that the stage takes no draws.
    walk_mark_coasts(*plain, tables);
    expect_same(*real, *plain, s);
  }
}

TEST(ListWalkingReference, AltitudeMerge) {
  const MountainTable table = mountain_table();
  for (const Scene& s : scenes()) {
    auto real = make_world(), plain = make_world();
    paint(*real, *plain, s);
    merge_altitude(*real, table);
    walk_merge_altitude(*plain, table);
    expect_same(*real, *plain, s);
  }
}

TEST(ListWalkingReference, ItemPlacement) {
  const ItemTable table = item_table();
  // Factor 0 always yields 0 and leaves the stream alone; 100 reaches every band; 7 stays within
  // the low ones; -3 is a reversed range whose values run from 0 upward.
  for (const std::int32_t factor : {0, 100, 7, -3}) {
    for (const Scene& s : scenes()) {
      SCOPED_TRACE("item factor " + std::to_string(factor));
      auto real = make_world(), plain = make_world();
      paint(*real, *plain, s);
      place_items(*real, table, factor);
      walk_place_items(*plain, table, factor);
      expect_same(*real, *plain, s);
    }
  }
}

}  // namespace
}  // namespace terravel
