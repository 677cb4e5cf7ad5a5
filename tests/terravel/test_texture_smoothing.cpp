#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "border_fixtures.h"
#include "core/random.h"
#include "stages/texture_smoothing.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::make_world;
using testing::numbered_slots;
using testing::paint;

constexpr std::int32_t A = 0x00A0A0, B = 0x0000B0, C = 0x00C0C0, D = 0x00D0D0;
const std::map<char, std::int32_t> kColours{{'A', A}, {'B', B}, {'C', C}, {'D', D}};
constexpr int X = 20, Y = 30;

TextureSmoothRule make_rule(std::int32_t mode, std::vector<std::int32_t> others = {B}) {
  TextureSmoothRule rule;
  rule.own_colours = {A};
  rule.other_colours = std::move(others);
  rule.mode = mode;
  rule.tile_slots = numbered_slots(0x100);
  return rule;
}

// Gives the neighbours of (X, Y) distinct altitudes: 10*(dx+1) + (dy+1) + 1.
std::int32_t neighbour_z(int dx, int dy) { return 10 * (dx + 1) + (dy + 1) + 1; }
void set_neighbour_altitudes(World& world) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (dx != 0 || dy != 0) world.z.set(X + dx, Y + dy, neighbour_z(dx, dy));
}

void run(World& world, const TextureSmoothRules& rules, std::array<std::string_view, 3> picture) {
  paint(world, X - 1, Y - 1, {picture[0], picture[1], picture[2]}, kColours);
  const TextureSmoothing job(rules);
  smooth_textures(world, job, X, Y);
}

struct RowCase {
  std::array<std::string_view, 3> picture;  // rows y-1, y, y+1; columns x-1, x, x+1
  int slot;
  int side;
  int dx, dy;  // the direction whose two cells are averaged
};

const RowCase kRows[] = {
    {{"AAB", "AAA", "AAA"}, 7, 2, +1, -1},
    {{"BAA", "AAA", "AAA"}, 6, 1, -1, -1},
    {{"AAA", "AAA", "BAA"}, 5, 2, -1, +1},
    {{"AAA", "AAA", "AAB"}, 4, 2, +1, +1},
    {{"ABA", "AAA", "AAA"}, 2, 1, 0, -1},
    {{"AAA", "AAA", "ABA"}, 0, 2, 0, +1},
    {{"AAA", "AAB", "AAA"}, 3, 2, +1, 0},
    {{"AAA", "BAA", "AAA"}, 1, 1, -1, 0},
    {{"ABA", "AAB", "AAA"}, 11, 2, +1, -1},  // corner: overrides the two straight rows
    {{"ABA", "BAA", "AAA"}, 10, 1, -1, -1},
    {{"AAA", "BAA", "ABA"}, 9, 2, -1, +1},
    {{"AAA", "AAB", "ABA"}, 8, 2, +1, +1},
    {{"ABB", "AAB", "AAA"}, 11, 2, +1, -1},  // rows 1, 5, 7 and 9 match; 9 decides
};

TEST(TextureSmoothing, EachRowGivesItsTileAndLevelsAlongItsDirection) {
  for (const std::int32_t mode : {0, 1, 2, 3}) {
    for (const RowCase& c : kRows) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", slot " + std::to_string(c.slot));
      auto world = make_world();
      set_neighbour_altitudes(*world);
      world->z.set(X, Y, 77);
      random_seed(world->rng, 31);
      Random replay = world->rng;
      run(*world, {make_rule(mode)}, c.picture);

      EXPECT_EQ(world->tile.at(X, Y), 0x100 + c.slot);
      EXPECT_EQ(world->mark.at(X, Y), 1);
      const std::int32_t level = (neighbour_z(c.dx, c.dy) + neighbour_z(-c.dx, -c.dy)) / 2;
      if (mode == 0) {
        EXPECT_EQ(world->z.at(X, Y), 77);
      } else if (mode == 2 && c.side == 2) {
        EXPECT_EQ(world->z.at(X, Y), random_between(replay, 20, 30));
      } else {
        EXPECT_EQ(world->z.at(X, Y), level);
      }
      EXPECT_EQ(world->rng.state, replay.state);
    }
  }
}

TEST(TextureSmoothing, LevelSumIsHalvedTowardZero) {
  auto world = make_world();
  world->z.set(X, Y - 1, 5);
  world->z.set(X, Y + 1, -8);
  run(*world, {make_rule(1)}, {"ABA", "AAA", "AAA"});
  EXPECT_EQ(world->tile.at(X, Y), 0x102);
  EXPECT_EQ(world->z.at(X, Y), -1);
}

TEST(TextureSmoothing, NonZeroMapzKeepsTheAltitudeButTakesTileAndMark) {
  auto world = make_world();
  world->mapz.at(X, Y) = -3;
  world->z.set(X, Y, 77);
  random_seed(world->rng, 31);
  run(*world, {make_rule(2)}, {"AAA", "AAA", "ABA"});  // side 2 with mode 2: no draw either
  EXPECT_EQ(world->tile.at(X, Y), 0x100);
  EXPECT_EQ(world->mark.at(X, Y), 1);
  EXPECT_EQ(world->z.at(X, Y), 77);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST(TextureSmoothing, OtherColourZeroMeansAnyOtherColour) {
  struct Case {
    std::vector<std::int32_t> others;
    std::array<std::string_view, 3> picture;
    int slot;  // -1: no match
  };
  const Case cases[] = {
      {{0}, {"ACA", "AAA", "AAA"}, 2},   // a third colour counts as different
      {{B}, {"ACA", "AAA", "AAA"}, -1},  // but not for a listed other colour
      {{0}, {"BAA", "AAA", "AAA"}, 6},
      {{D, B}, {"AAA", "AAA", "ADA"}, 0},
  };
  for (const Case& c : cases) {
    auto world = make_world();
    run(*world, {make_rule(0, c.others)}, c.picture);
    EXPECT_EQ(world->tile.at(X, Y), c.slot < 0 ? 0 : 0x100 + c.slot);
    EXPECT_EQ(world->mark.at(X, Y), c.slot < 0 ? 0 : 1);
  }
}

TEST(TextureSmoothing, OwnColourListedAsOtherColourMatchesInsideAnArea) {
  auto world = make_world();
  run(*world, {make_rule(0, {A})}, {"AAA", "AAA", "AAA"});
  EXPECT_EQ(world->tile.at(X, Y), 0x108);  // every row matches; the last decides
  EXPECT_EQ(world->mark.at(X, Y), 1);
}

TEST(TextureSmoothing, MarkedCellIsLeftAlone) {
  TextureSmoothRule rule = make_rule(2);
  rule.tile_slots[0] = {0x100, 0x900};
  auto world = make_world();
  world->mark.set(X, Y, 1);
  world->z.set(X, Y, 77);
  run(*world, {rule}, {"AAA", "AAA", "ABA"});
  EXPECT_EQ(world->tile.at(X, Y), 0);
  EXPECT_EQ(world->z.at(X, Y), 77);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST(TextureSmoothing, FirstMatchingRuleIsTheOnlyOneThatActs) {
  // Rule 0 names A but finds no D; rule 1 names A second in its list and
  // matches; rule 2 would match too but finds the cell marked and draws nothing.
  TextureSmoothRule no_match = make_rule(0, {D});
  no_match.tile_slots = numbered_slots(0x500);
  TextureSmoothRule first = make_rule(1);
  first.own_colours = {C, A};
  TextureSmoothRule later = make_rule(2);
  later.tile_slots = numbered_slots(0x300);
  later.tile_slots[0] = {0x300, 0x301};
  auto world = make_world();
  run(*world, {no_match, first, later}, {"AAA", "AAA", "ABA"});
  EXPECT_EQ(world->tile.at(X, Y), 0x100);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST(TextureSmoothing, EveryPairOfARuleIsTriedBeforeTheCellIsMarked) {
  // The own colour listed twice and two other colours: every pair that fits
  // picks again, so the slot with two values is drawn twice.
  TextureSmoothRule rule = make_rule(0, {B, D});
  rule.own_colours = {A, A};
  rule.tile_slots[0] = {0x100, 0x900};
  auto world = make_world();
  random_seed(world->rng, 8);
  Random replay = world->rng;
  run(*world, {rule}, {"AAA", "AAA", "ABA"});
  pick_slot(rule.tile_slots[0], replay);
  EXPECT_EQ(world->tile.at(X, Y), pick_slot(rule.tile_slots[0], replay));
  EXPECT_EQ(world->rng.draws, 2u);
}

TEST(TextureSmoothing, NeighboursLeftOfColumnZeroHaveColourAndAltitudeZero) {
  auto world = make_world();
  paint(*world, 0, 4, {"AA", "AA", "AA"}, kColours);
  world->z.set(1, 5, 9);
  const TextureSmoothRules rules{make_rule(1, {0})};
  const TextureSmoothing job(rules);
  smooth_textures(*world, job, 0, 5);
  // The column at x = -1 differs; rows 2, 3 and 8 match, row 8 (slot 1) is last.
  EXPECT_EQ(world->tile.at(0, 5), 0x101);
  EXPECT_EQ(world->z.at(0, 5), (0 + 9) / 2);
}

}  // namespace
}  // namespace terravel
