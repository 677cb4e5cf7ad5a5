#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/parallel.h"
#include "stages/colour_conversion.h"
#include "test_support.h"

namespace terravel {
namespace {

// The generator and the range rule worked by hand: state * 214013 + 2531011,
// bits 16 to 30; a range of one value (or a = b + 1) takes no draw.
struct HandRandom {
  std::uint32_t state;
  int draws = 0;
  std::int32_t between(std::int32_t a, std::int32_t b) {
    if (a == b) return a;
    const std::int64_t d = std::int64_t{b} - a + 1;
    if (d == 0) return a;
    state = state * 214013u + 2531011u;
    ++draws;
    const std::int64_t r = (state >> 16) & 0x7FFF;
    return static_cast<std::int32_t>(a + r % d);
  }
};

TextureGroup group(std::int32_t id, std::vector<std::int32_t> tiles) {
  TextureGroup g;
  g.id = id;
  g.count = static_cast<std::int32_t>(tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) g.tiles[i] = tiles[i];
  return g;
}

constexpr std::int32_t kGrass = 0x00C000, kBeach = 0xF0E080, kSea = 0x0000A0, kRock = 0x808080;
constexpr std::int32_t kUnknown = 0x123456;

TEST(ColourConversion, DrawsInCellOrderAreaRecordFirst) {
  TextureGroups groups;
  groups.groups = {group(3, {0x10, 0x11, 0x12}), group(5, {0x20, 0x21}), group(6, {0x30}),
                   group(3, {0x99})};
  ColourTables tables;
  tables.area = {{kGrass, 3, 0, 10},  // also in the coast table
                 {kSea, 6, -5, -5},   // one tile, one altitude: no draw
                 {kGrass, 6, 7, 7},   // a second record of a colour is never used
                 {kRock, 9, 4, 5}};   // no such group: tile 0, still an altitude draw
  tables.coast = {{kGrass, 5, 4, 5}, {kBeach, 3, 2, 1}};  // 2..1 takes no draw

  auto world = testing::make_world();
  const std::int32_t column[] = {kGrass, kSea, kUnknown, kRock, kBeach, kGrass, 0};
  const int n = static_cast<int>(std::size(column));
  for (int x = 10; x < 12; ++x)
    for (int y = 0; y < n; ++y) {
      world->karte.at(x, 20 + y) = column[y];
      world->mark.set(x, 20 + y, 1);
    }
  world->mark.set(12, 20, 1);
  world->rect = Rect{10, 20, 12, 20 + n};
  random_seed(world->rng, 4242);
  convert_colours(*world, tables, groups);

  HandRandom hand{4242};
  const std::int32_t g3[] = {0x10, 0x11, 0x12}, g5[] = {0x20, 0x21};
  for (int x = 10; x < 12; ++x) {
    for (int y = 0; y < n; ++y) {
      SCOPED_TRACE(::testing::Message() << "cell " << x << ", " << 20 + y);
      std::int32_t tile = 168, z = -5;
      switch (column[y]) {
        case kGrass:
          tile = g3[hand.between(1, 3) - 1];  // area record
          z = hand.between(0, 10);
          tile = g5[hand.between(1, 2) - 1];  // coast record, applied last
          z = hand.between(4, 5);
          break;
        case kSea:
          tile = 0x30;
          z = -5;
          break;
        case kRock:
          tile = 0;
          z = hand.between(4, 5);
          break;
        case kBeach:
          tile = g3[hand.between(1, 3) - 1];
          z = 2;
          break;
      }
      EXPECT_EQ(world->tile.at(x, 20 + y), tile);
      EXPECT_EQ(world->z.at(x, 20 + y), z);
      EXPECT_EQ(world->mark.at(x, 20 + y), 0);
    }
  }
  EXPECT_EQ(hand.draws, 2 * (4 + 1 + 1 + 4));
  EXPECT_EQ(world->rng.draws, static_cast<std::uint64_t>(hand.draws));
  EXPECT_EQ(world->rng.state, hand.state);

  // Cells outside the rectangle keep what they held.
  EXPECT_EQ(world->tile.at(12, 20), 0);
  EXPECT_EQ(world->tile.at(10, 19), 0);
  EXPECT_EQ(world->tile.at(10, 20 + n), 0);
  EXPECT_EQ(world->mark.at(12, 20), 1);
}

TEST(ColourConversion, ColourZeroAndAllThirtyTwoBits) {
  // Unpainted cells (colour 0) match a record of colour 000000; a record
  // written with high bits matches only a cell holding them.
  TextureGroups groups;
  groups.groups = {group(1, {0x44})};
  ColourTables tables;
  tables.area = {{0x000000, 1, 3, 3}, {0xFF00C000, 1, 9, 9}};
  auto world = testing::make_world();
  world->karte.at(0, 1) = kGrass;
  world->karte.at(0, 2) = static_cast<std::int32_t>(0xFF00C000u);
  world->rect = Rect{0, 0, 1, 4};
  convert_colours(*world, tables, groups);
  EXPECT_EQ(world->tile.at(0, 0), 0x44);
  EXPECT_EQ(world->z.at(0, 0), 3);
  EXPECT_EQ(world->tile.at(0, 1), 168);
  EXPECT_EQ(world->z.at(0, 1), -5);
  EXPECT_EQ(world->z.at(0, 2), 9);
  EXPECT_EQ(world->z.at(0, 3), 3);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST(ColourConversion, WholeMapWithEmptyTablesGivesTheDefaults) {
  auto world = testing::make_world();
  world->karte.at(6143, 4095) = kGrass;
  world->mark.set(6143, 4095, 1);
  convert_colours(*world, ColourTables{}, TextureGroups{});
  EXPECT_EQ(world->tile.at(0, 0), 168);
  EXPECT_EQ(world->z.at(6143, 4095), -5);
  EXPECT_EQ(world->mark.at(6143, 4095), 0);
  EXPECT_EQ(world->tile.at(6144, 0), 0) << "the margin is no part of the map";
  EXPECT_EQ(world->rng.draws, 0u);
}

// With a second thread the columns are converted in two parts, the second from the generator
// skipped past the first part's draws: tiles, altitudes and the generator come out as on one
// thread, for groups and bounds of every kind of draw count.
TEST(ColourConversion, TwoThreadsGiveWhatOneGives) {
  TextureGroups groups;
  groups.groups = {group(1, {0x10, 0x11, 0x12}), group(2, {0x20}), group(3, {})};
  TextureGroup negative = group(4, {0x40});
  negative.count = -2;
  negative.negative_count = true;
  groups.groups.push_back(negative);
  std::uint32_t seed = 77;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 3; ++round) {
    ColourTables tables;
    const std::int32_t colours[] = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
    for (const std::int32_t c : colours) {
      const std::int32_t lo = static_cast<std::int32_t>(next() % 40) - 20;
      const std::int32_t hi = next() % 4 == 0 ? lo : next() % 4 == 0 ? lo - 1 : lo + 5;
      (next() % 2 ? tables.area : tables.coast)
          .push_back(
              {static_cast<std::uint32_t>(c), static_cast<std::int32_t>(next() % 5), lo, hi});
    }
    std::vector<std::unique_ptr<World>> worlds;
    for (const bool two : {false, true}) {
      auto w = testing::make_world();
      w->rect = Rect{30, 7, 30 + 200 + round * 37, 7 + 150};
      for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 200; ++y) w->karte.at(x, y) = colours[(x / 3 + y / 5 + x * y % 7) % 5];
      random_seed(w->rng, 1234u + static_cast<unsigned>(round));
      allow_second_thread(two);
      convert_colours(*w, tables, groups);
      worlds.push_back(std::move(w));
    }
    allow_second_thread(true);
    const World& one = *worlds[0];
    const World& two = *worlds[1];
    EXPECT_EQ(one.rng.state, two.rng.state);
    EXPECT_EQ(one.rng.draws, two.rng.draws);
    EXPECT_GT(one.rng.draws, 0u);
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(one.tile.at(x, y), two.tile.at(x, y)) << x << "," << y;
        ASSERT_EQ(one.z.at(x, y), two.z.at(x, y)) << x << "," << y;
      }
  }
}

// With local draws the conversion takes each cell's draws from its key without the generator's
// calls; the values must be those of random_at, pick_tile and random_between, for every kind of
// record: several tiles, one tile, an empty group, a negative count, no group; bounds equal,
// a = b + 1, reversed past that, wider than a draw, ordinary. Both records draw at a colour of
// both tables.
TEST(ColourConversion, LocalDrawsTakeTheValuesOfTheDrawFunctions) {
  TextureGroups groups;
  groups.groups = {group(1, {0x10, 0x11, 0x12}), group(2, {0x20}), group(3, {})};
  TextureGroup negative = group(4, {0x40});
  negative.count = -2;
  negative.negative_count = true;
  groups.groups.push_back(negative);
  ColourTables tables;
  tables.area = {{0x111111, 1, 0, 10},
                 {0x222222, 2, 5, 5},
                 {0x333333, 3, 6, 5},
                 {0x444444, 4, 10, -3},
                 {0x555555, 9, 0, 99999}};
  tables.coast = {{0x111111, 2, -4, 3}, {0x666666, 1, 0, 40}};
  const std::int32_t colours[] = {0x111111, 0x222222, 0x333333, 0x444444,
                                  0x555555, 0x666666, kUnknown};

  auto world = testing::make_world();
  world->rect = Rect{100, 50, 180, 120};
  for (int x = 100; x < 180; ++x)
    for (int y = 50; y < 120; ++y) world->karte.at(x, y) = colours[(x / 2 + y / 3) % 7];
  random_seed(world->rng, 99, DrawMode::local);
  convert_colours(*world, tables, groups);

  Random rng;
  random_seed(rng, 99, DrawMode::local);
  const auto apply = [&](const ColorRule& rule, std::int32_t& tile, std::int32_t& z) {
    tile = pick_group_tile(groups, rule.group, rng);
    z = random_between(rng, rule.min_z, rule.max_z);
  };
  for (int x = 100; x < 180; ++x)
    for (int y = 50; y < 120; ++y) {
      std::int32_t tile = 168, z = -5;
      random_at(rng, DrawStage::conversion, x, y);
      for (const auto* list : {&tables.area, &tables.coast})
        for (const ColorRule& rule : *list)
          if (static_cast<std::int32_t>(rule.colour) == world->karte.at(x, y)) apply(rule, tile, z);
      ASSERT_EQ(world->tile.at(x, y), tile) << x << "," << y;
      ASSERT_EQ(world->z.at(x, y), z) << x << "," << y;
    }
  EXPECT_EQ(world->rng.draws, rng.draws);
}

}  // namespace
}  // namespace terravel
