#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/world.h"
#include "stages/mountains.h"
#include "test_support.h"

namespace terravel {
namespace {

constexpr std::int32_t kMountain = 0x808080;
constexpr std::int32_t kOther = 0x00A000;
constexpr std::int32_t kTop = 0xF0F0F0;
constexpr std::int32_t kPlainTile = 0xA8;
constexpr std::int32_t kPlainZ = -5;

// A record whose ring r always yields 10 * (r + 1) without a draw, so that an
// altitude tells the deepest ring reached. Group 0 does not exist: tile 0, no draw.
MountainRecord ringed(std::int32_t colour, std::int32_t top_colour = 0) {
  MountainRecord rec;
  rec.colour = static_cast<std::uint32_t>(colour);
  rec.top_colour = static_cast<std::uint32_t>(top_colour);
  for (int r = 0; r < kMountainRings; ++r)
    rec.ring_min[static_cast<std::size_t>(r)] = rec.ring_max[static_cast<std::size_t>(r)] =
        10 * (r + 1);
  return rec;
}

class MountainsTest : public ::testing::Test {
 protected:
  // A working rectangle with the start values of colour conversion.
  void SetUp() override { set_rect({0, 0, 60, 60}); }

  void set_rect(const Rect& r) {
    world->rect = r;
    for (int x = r.min_x; x < r.max_x; ++x)
      for (int y = r.min_y; y < r.max_y; ++y) {
        world->tile.at(x, y) = kPlainTile;
        world->z.set(x, y, kPlainZ);
      }
  }

  // Paints [x0, x1) x [y0, y1), also outside the working rectangle.
  void paint(int x0, int y0, int x1, int y1, std::int32_t colour) {
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) world->karte.at(x, y) = colour;
  }

  void run(const MountainTable& table, const TextureGroups& groups = {}) {
    raise_mountains(*world, table, groups);
  }

  int ring_at(int x, int y) const { return world->z.at(x, y) / 10 - 1; }

  void expect_marks_clear() const {
    const Rect& r = world->rect;
    for (int x = r.min_x; x < r.max_x; ++x)
      for (int y = r.min_y; y < r.max_y; ++y) ASSERT_EQ(world->mark.at(x, y), 0) << x << "," << y;
  }

  std::unique_ptr<World> world = testing::make_world();
};

TEST_F(MountainsTest, SquareOf27ReachesRingsByDistanceToItsEdge) {
  paint(20, 20, 47, 47, kMountain);
  run({ringed(kMountain)});

  EXPECT_EQ(ring_at(33, 33), 6);  // the centre: its farthest tested cells lie 12 away
  EXPECT_EQ(ring_at(24, 33), 2);  // four inside the edge: unmarked cells five away
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 60; ++y) {
      if (x >= 20 && x < 47 && y >= 20 && y < 47) {
        const int edge = std::min({x - 20, 46 - x, y - 20, 46 - y});
        ASSERT_EQ(ring_at(x, y), std::min(edge, 12) / 2) << x << "," << y;
        ASSERT_EQ(world->tile.at(x, y), 0);
      } else {
        ASSERT_EQ(world->z.at(x, y), kPlainZ) << x << "," << y;
        ASSERT_EQ(world->tile.at(x, y), kPlainTile);
      }
    }
  EXPECT_EQ(world->rng.draws, 0u);
  expect_marks_clear();
}

TEST_F(MountainsTest, OneCellWideAreasStayAtRingZero) {
  paint(10, 5, 11, 40, kMountain);   // along y
  paint(15, 30, 50, 31, kMountain);  // along x
  run({ringed(kMountain)});
  for (int y = 5; y < 40; ++y) EXPECT_EQ(world->z.at(10, y), 10) << y;
  for (int x = 15; x < 50; ++x) EXPECT_EQ(world->z.at(x, 30), 10) << x;
}

TEST_F(MountainsTest, OnlyHolesAtEvenDistanceOnARayStopTheWalk) {
  struct Case {
    int dx, dy;  // the hole, relative to the centre of a 27 square
    int ring;    // what the centre then reaches
  };
  const Case cases[] = {
      {0, -2, 0}, {0, -3, 6}, {0, -4, 1}, {0, -5, 6}, {0, -12, 5}, {0, -13, 6},
      {4, 4, 1},  {-6, 6, 2}, {3, 3, 6},  {1, -4, 6}, {8, 0, 3},   {-10, -10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "hole at " << c.dx << "," << c.dy);
    set_rect({0, 0, 60, 60});
    paint(0, 0, 60, 60, 0);
    paint(20, 20, 47, 47, kMountain);
    paint(33 + c.dx, 33 + c.dy, 34 + c.dx, 34 + c.dy, kOther);
    run({ringed(kMountain)});
    EXPECT_EQ(ring_at(33, 33), c.ring);
  }
}

TEST_F(MountainsTest, CellsOutsideTheRectangleAreUnmarked) {
  // With a mountain colour of 0, every cell of a fresh map is mountain paint;
  // still the negative coordinates below the map and the cells outside the
  // working rectangle count as unmarked.
  struct Case {
    Rect rect;
    int x, y, ring;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, 4, 4, 2},     {{0, 0, 10, 10}, 9, 9, 0},     {{0, 0, 10, 10}, 0, 5, 0},
      {{30, 30, 40, 40}, 35, 35, 2}, {{30, 30, 40, 40}, 31, 38, 0}, {{0, 0, 60, 60}, 30, 30, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.x << "," << c.y);
    set_rect(c.rect);
    const std::int32_t beside = world->z.at(c.rect.max_x, c.rect.min_y);
    run({ringed(0)});
    EXPECT_EQ(ring_at(c.x, c.y), c.ring);
    EXPECT_EQ(world->z.at(c.rect.max_x, c.rect.min_y), beside);
  }
}

TEST_F(MountainsTest, TwoMountainColoursCountAsMarkedForEachOther) {
  constexpr std::int32_t kSecond = 0x606060;
  paint(20, 20, 47, 47, kMountain);
  paint(34, 20, 47, 47, kSecond);
  MountainRecord second = ringed(kSecond);
  for (int r = 0; r < kMountainRings; ++r)
    second.ring_min[static_cast<std::size_t>(r)] = second.ring_max[static_cast<std::size_t>(r)] =
        10 * r + 11;
  run({ringed(kMountain), second});
  EXPECT_EQ(world->z.at(33, 33), 70);  // ring 6 of the first record
  EXPECT_EQ(world->z.at(34, 33), 71);  // ring 6 of the second
}

TEST_F(MountainsTest, DeepCellsTakeTheTopColour) {
  paint(20, 20, 47, 47, kMountain);
  run({ringed(kMountain, kTop)});
  // Rings 5 and 6 (k above 8) take the top colour although their altitude is low.
  for (int x = 20; x < 47; ++x)
    for (int y = 20; y < 47; ++y) {
      const bool deep = ring_at(x, y) >= 5;
      ASSERT_EQ(world->karte.at(x, y), deep ? kTop : kMountain) << x << "," << y;
    }
  expect_marks_clear();
}

TEST_F(MountainsTest, HighCellsTakeTheTopColourAndTheCapDraws) {
  struct Case {
    std::int32_t ring0, top;
    bool recoloured;
    std::uint64_t draws;  // per cell
  };
  const Case cases[] = {
      {116, kTop, true, 0},
      {115, kTop, false, 0},
      {120, 0, false, 0},    // no top colour: never recoloured
      {130, kTop, true, 1},  // capped to 120..125, which is above 115
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ring 0 altitude " << c.ring0);
    set_rect({0, 0, 60, 60});
    paint(0, 0, 60, 60, 0);
    paint(5, 5, 6, 15, kMountain);  // one cell wide: ring 0 only
    MountainRecord rec = ringed(kMountain, c.top);
    rec.ring_min[0] = rec.ring_max[0] = c.ring0;
    world->rng = Random{};
    run({rec});
    EXPECT_EQ(world->rng.draws, 10 * c.draws);
    for (int y = 5; y < 15; ++y) {
      EXPECT_EQ(world->karte.at(5, y), c.recoloured ? kTop : kMountain);
      if (c.ring0 > 127) {
        EXPECT_GE(world->z.at(5, y), 120);
        EXPECT_LE(world->z.at(5, y), 125);
      } else {
        EXPECT_EQ(world->z.at(5, y), c.ring0);
      }
    }
  }
}

TEST_F(MountainsTest, EveryRecordPositionCanGiveItsTopColour) {
  // Position 20 is the mark of a mountain cell not chosen, and positions above
  // 127 do not fit a signed byte: the stage's own marks tell them all apart.
  for (const std::size_t position : {1u, 19u, 20u, 128u, 254u, 255u, 256u, 300u, 70000u}) {
    SCOPED_TRACE(::testing::Message() << "position " << position);
    set_rect({0, 0, 60, 60});
    MountainTable table;
    for (std::size_t i = 0; i < position; ++i) table.push_back(ringed(0x010000 + int(i)));
    table.back().top_colour = kTop;
    table.back().ring_min[0] = table.back().ring_max[0] = 116;
    paint(3, 3, 4, 4, 0x010000 + int(position - 1));
    paint(4, 3, 5, 4, 0x010000);  // the first record: no top colour
    run(table);
    EXPECT_EQ(world->karte.at(3, 3), kTop);
    EXPECT_EQ(world->z.at(3, 3), 116);
    EXPECT_EQ(world->karte.at(4, 3), position == 1 ? kTop : 0x010000);
    expect_marks_clear();
  }
}

TEST_F(MountainsTest, LaterRecordOfAColourOverridesButKeepsAnEarlierChoice) {
  constexpr std::int32_t kTop2 = 0xE0E0E0;
  MountainRecord first = ringed(kMountain, kTop);
  first.ring_min[0] = first.ring_max[0] = 116;
  MountainRecord second = ringed(kMountain, kTop2);
  second.ring_min[0] = second.ring_max[0] = 50;
  paint(5, 5, 6, 6, kMountain);
  run({first, second});
  EXPECT_EQ(world->z.at(5, 5), 50);
  EXPECT_EQ(world->karte.at(5, 5), kTop);  // the second record did not choose the cell

  paint(5, 5, 6, 6, kMountain);
  second.ring_min[0] = second.ring_max[0] = 117;
  run({first, second});
  EXPECT_EQ(world->z.at(5, 5), 117);
  EXPECT_EQ(world->karte.at(5, 5), kTop2);
}

TEST_F(MountainsTest, DrawsInPassOrder) {
  // Pass 2 draws per cell: the tile, ring 0, then ring 0 again in the walk;
  // pass 3 draws the top tiles afterwards, in cell order.
  TextureGroups groups;
  groups.groups.push_back({5, 3, {0x10, 0x11, 0x12}});
  groups.groups.push_back({6, 2, {0x20, 0x21}});
  MountainRecord rec = ringed(kMountain, kTop);
  rec.group = 5;
  rec.top_group = 6;
  rec.ring_min[0] = 116;
  rec.ring_max[0] = 118;
  paint(7, 4, 8, 7, kMountain);
  random_seed(world->rng, 12345);
  run({rec}, groups);

  Random expect;
  random_seed(expect, 12345);
  std::vector<std::int32_t> z(3);
  for (int i = 0; i < 3; ++i) {
    random_between(expect, 1, 3);
    random_between(expect, 116, 118);
    z[static_cast<std::size_t>(i)] = random_between(expect, 116, 118);
  }
  for (int i = 0; i < 3; ++i) {
    const std::int32_t tile = 0x20 + random_between(expect, 1, 2) - 1;
    EXPECT_EQ(world->z.at(7, 4 + i), z[static_cast<std::size_t>(i)]);
    EXPECT_EQ(world->tile.at(7, 4 + i), tile);
    EXPECT_EQ(world->karte.at(7, 4 + i), kTop);
  }
  EXPECT_EQ(world->rng.state, expect.state);
  EXPECT_EQ(world->rng.draws, 12u);
}

// The three passes written the plain way: a mark per cell, the table walked for
// every cell. The stage must give the same grids and the same draws.
void reference_mountains(World& w, const MountainTable& table, const TextureGroups& groups) {
  const Rect& r = w.rect;
  constexpr int kSide = 128;  // enough for the small maps of the tests
  std::vector<std::int64_t> mark(kSide * kSide, 0);
  auto m = [&](int x, int y) -> std::int64_t& {
    return mark[static_cast<std::size_t>(x * kSide + y)];
  };
  auto marked = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kSide && y < kSide && m(x, y) != 0;
  };
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y)
      for (const auto& rec : table)
        if (static_cast<std::uint32_t>(w.karte.at(x, y)) == rec.colour) m(x, y) = -1;
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y) {
      std::int64_t p = 0;
      for (const auto& rec : table) {
        ++p;
        if (static_cast<std::uint32_t>(w.karte.at(x, y)) != rec.colour) continue;
        w.tile.at(x, y) = static_cast<std::uint16_t>(pick_group_tile(groups, rec.group, w.rng));
        w.z.set(x, y, random_between(w.rng, rec.ring_min[0], rec.ring_max[0]));
        for (int k = 0; k < 14; k += 2) {
          const int dx[] = {0, k, k, k, 0, -k, -k, -k}, dy[] = {-k, -k, 0, k, k, k, 0, -k};
          bool stop = false;
          for (int i = 0; i < 8; ++i) stop |= !marked(x + dx[i], y + dy[i]);
          if (stop) break;
          std::int32_t a = random_between(w.rng, rec.ring_min[static_cast<std::size_t>(k / 2)],
                                          rec.ring_max[static_cast<std::size_t>(k / 2)]);
          if (a > 127) a = random_between(w.rng, 120, 125);
          w.z.set(x, y, a);
          if (rec.top_colour != 0 && (a > 115 || k > 8)) m(x, y) = p;
        }
      }
    }
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y)
      if (m(x, y) > 0) {
        const auto& rec = table[static_cast<std::size_t>(m(x, y) - 1)];
        w.karte.at(x, y) = static_cast<std::int32_t>(rec.top_colour);
        w.tile.at(x, y) = static_cast<std::uint16_t>(pick_group_tile(groups, rec.top_group, w.rng));
      }
}

TEST(Mountains, MatchesThePlainPassesOnAPaintedMap) {
  const std::int32_t colours[] = {0x111111, 0x222222, 0x333333, 0x444444, 0x00ff00};
  MountainTable table;
  for (int i = 0; i < 6; ++i) {
    MountainRecord rec;
    rec.colour = static_cast<std::uint32_t>(colours[i % 4]);  // records 1 and 5 share a colour
    rec.group = 1 + i % 3;
    rec.top_colour = static_cast<std::uint32_t>(i % 2 ? 0 : 0xA0A0A0 + i);
    rec.top_group = 3 - i % 3;
    for (int r = 0; r < kMountainRings; ++r) {
      const auto ring = static_cast<std::size_t>(r);
      rec.ring_min[ring] = 10 + 15 * r + i;
      rec.ring_max[ring] = rec.ring_min[ring] + 12 + i;  // rings 6 and up reach above 127
    }
    table.push_back(rec);
  }
  TextureGroups groups;
  groups.groups.push_back({1, 3, {0x101, 0x102, 0x103}});
  groups.groups.push_back({2, 1, {0x201}});
  groups.groups.push_back({3, 2, {0x301, 0x302}});

  auto a = testing::make_world();
  auto b = testing::make_world();
  Random paint_rng;
  random_seed(paint_rng, 99);
  for (int n = 0; n < 40; ++n) {
    const int x0 = random_between(paint_rng, -5, 70), y0 = random_between(paint_rng, -5, 60);
    const int w = random_between(paint_rng, 1, 34), h = random_between(paint_rng, 1, 34);
    const std::int32_t c = colours[random_between(paint_rng, 0, 4)];
    for (int x = std::max(x0, 0); x < x0 + w; ++x)
      for (int y = std::max(y0, 0); y < y0 + h; ++y) a->karte.at(x, y) = b->karte.at(x, y) = c;
  }
  for (World* w : {a.get(), b.get()}) {
    w->rect = {3, 2, 75, 70};
    random_seed(w->rng, 4242);
  }
  raise_mountains(*a, table, groups);
  reference_mountains(*b, table, groups);
  EXPECT_GT(a->rng.draws, 1000u);
  EXPECT_EQ(a->rng.state, b->rng.state);
  EXPECT_EQ(a->rng.draws, b->rng.draws);
  for (int x = 0; x < 90; ++x)
    for (int y = 0; y < 90; ++y) {
      ASSERT_EQ(a->karte.at(x, y), b->karte.at(x, y)) << x << "," << y;
      ASSERT_EQ(a->tile.at(x, y), b->tile.at(x, y)) << x << "," << y;
      ASSERT_EQ(a->z.at(x, y), b->z.at(x, y)) << x << "," << y;
      ASSERT_EQ(a->mark.at(x, y), 0);
    }
}

}  // namespace
}  // namespace terravel
