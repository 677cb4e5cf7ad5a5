#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "border_fixtures.h"
#include "core/random.h"
#include "stages/coast_transitions.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_at;
using testing::make_world;
using testing::numbered_slots;
using testing::paint;

constexpr std::int32_t A = 0x00A0A0, B = 0x0000B0, C = 0x00C0C0, D = 0x00D0D0;
const std::map<char, std::int32_t> kColours{{'A', A}, {'B', B}, {'C', C}, {'D', D}};
constexpr int X = 20, Y = 30;

CoastRule make_rule(std::int32_t mode, std::vector<std::int32_t> others = {B}) {
  CoastRule rule;
  rule.own_colour = A;
  rule.other_colours = std::move(others);
  rule.mode = mode;
  rule.tile_slots = numbered_slots(0x100);
  return rule;  // item slots all 0: no item
}

// Paints the 3x3 picture around (X, Y) and runs the rules there.
void run(World& world, const CoastRules& rules, const std::vector<ColorRule>& coast,
         std::array<std::string_view, 3> picture) {
  paint(world, X - 1, Y - 1, {picture[0], picture[1], picture[2]}, kColours);
  const CoastTransitions job(rules, coast);
  apply_coast_rules(world, job, X, Y);
}

struct RowCase {
  std::array<std::string_view, 3> picture;  // rows y-1, y, y+1; columns x-1, x, x+1
  int slot;
  bool random_z;
  std::int32_t z_low, z_high;  // z_low alone for a fixed altitude
  bool mark;
};

// Each row of the coast pattern on a neighbourhood that matches it alone;
// the third colour C stands wherever the row names no cell.
const RowCase kRows[] = {
    {{"CBC", "AAA", "CCC"}, 2, true, -4, 2, true},     // B above, A left and right
    {{"CCC", "AAA", "CBC"}, 0, false, -15, 0, false},  // B below
    {{"CAC", "CAB", "CAC"}, 3, false, -15, 0, false},  // B right, A above and below
    {{"CAC", "BAC", "CAC"}, 1, true, -4, 2, true},     // B left
    {{"CAB", "CAA", "CCC"}, 7, false, -15, 0, false},  // B touching at (+1,-1)
    {{"BAC", "AAC", "CCC"}, 6, true, -2, 2, true},     // B touching at (-1,-1)
    {{"CCC", "AAC", "BAC"}, 5, false, -15, 0, false},  // B touching at (-1,+1)
    {{"CCC", "CAA", "CAB"}, 4, false, -15, 0, false},  // B touching at (+1,+1)
    {{"CBB", "CAB", "CCC"}, 11, true, -3, 0, true},    // B around the corner toward (+1,-1)
    {{"BBC", "BAC", "CCC"}, 10, true, -3, 0, true},    // toward (-1,-1)
    {{"CCC", "BAC", "BBC"}, 9, true, -3, 0, true},     // toward (-1,+1)
    {{"CCC", "CAB", "CBB"}, 8, false, -9, 0, false},   // toward (+1,+1)
};

TEST(CoastTransitions, EachRowGivesItsTileAltitudeAndMark) {
  for (const std::int32_t mode : {0, 2}) {
    for (const RowCase& c : kRows) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", slot " + std::to_string(c.slot));
      auto world = make_world();
      world->z.set(X, Y, 77);
      random_seed(world->rng, 1234);
      Random replay = world->rng;
      run(*world, {make_rule(mode)}, {}, c.picture);

      EXPECT_EQ(world->tile.at(X, Y), 0x100 + c.slot);
      EXPECT_EQ(world->mark.at(X, Y), c.mark ? 1 : 0);
      if (c.random_z) {
        // The altitude is drawn in every mode; mode 2 does not write it.
        const std::int32_t drawn = random_between(replay, c.z_low, c.z_high);
        EXPECT_EQ(world->z.at(X, Y), mode == 2 ? 77 : drawn);
        EXPECT_EQ(world->rng.draws, 1u);
      } else {
        EXPECT_EQ(world->z.at(X, Y), c.z_low);
        EXPECT_EQ(world->rng.draws, 0u);
      }
      EXPECT_EQ(world->rng.state, replay.state);
    }
  }
}

TEST(CoastTransitions, CellOfAnotherColourIsLeftAlone) {
  auto world = make_world();
  world->z.set(X, Y, 77);
  run(*world, {make_rule(0)}, {}, {"CBC", "ACA", "CBC"});
  EXPECT_EQ(world->tile.at(X, Y), 0);
  EXPECT_EQ(world->z.at(X, Y), 77);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST(CoastTransitions, OwnColourListedAsOtherColourMatchesInsideAnArea) {
  // Every row finds "B" and A around a cell inside an area of A: the last row
  // decides, and each row with a random altitude draws.
  auto world = make_world();
  run(*world, {make_rule(0, {A})}, {}, {"AAA", "AAA", "AAA"});
  EXPECT_EQ(world->tile.at(X, Y), 0x108);
  EXPECT_EQ(world->z.at(X, Y), -9);
  EXPECT_EQ(world->mark.at(X, Y), 1);
  EXPECT_EQ(world->rng.draws, 6u);
}

TEST(CoastTransitions, LaterMatchOverwritesButTheMarkStays) {
  // B above and below: rows 1 and 2 match; row 2 decides tile and altitude.
  auto world = make_world();
  run(*world, {make_rule(0)}, {}, {"CBC", "AAA", "CBC"});
  EXPECT_EQ(world->tile.at(X, Y), 0x100);
  EXPECT_EQ(world->z.at(X, Y), -15);
  EXPECT_EQ(world->mark.at(X, Y), 1);
  EXPECT_EQ(world->rng.draws, 1u);
}

TEST(CoastTransitions, DrawsTileThenItemThenAltitude) {
  CoastRule rule = make_rule(0);
  rule.tile_slots[2] = {0x102, 0x902};
  rule.item_slots[2] = {0x202, 0x302};
  auto world = make_world();
  world->mapz.at(X, Y) = 5;
  random_seed(world->rng, 6);  // picks first, then second
  Random replay = world->rng;
  run(*world, {rule}, {}, {"CBC", "AAA", "CCC"});

  const std::int32_t tile = pick_slot(rule.tile_slots[2], replay);
  const std::int32_t item = pick_slot(rule.item_slots[2], replay);
  const std::int32_t z = random_between(replay, -4, 2);
  EXPECT_EQ(world->tile.at(X, Y), tile);
  EXPECT_EQ(world->z.at(X, Y), z);
  const auto items = items_at(*world, X, Y);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tile, item);
  EXPECT_EQ(items[0].z, 5);  // A has no color_coast record: mapz alone, no draw
  EXPECT_EQ(items[0].hue, 0);
  EXPECT_EQ(world->rng.draws, 3u);
}

// color_coast_list with A as its third record.
const std::vector<ColorRule> kCoastWithAThird{
    {0x111111, 0, 10, 20}, {0x222222, 0, 100, 200}, {static_cast<std::uint32_t>(A), 0, 0, 0}};

TEST(CoastTransitions, ChosenItemCarriesOverToLaterOtherColours) {
  struct Case {
    const char* what;
    std::array<std::string_view, 3> picture;
    int placements;
    std::uint64_t row_draws;
  };
  // B below chooses the item of slot 0. D matches nothing in the first case,
  // so the item is placed again for D; in the second, D above matches row 1,
  // whose item slot is 0, and stops the carrying.
  const Case cases[] = {
      {"D absent", {"CCC", "AAA", "CBC"}, 2, 0},
      {"D above", {"CDC", "AAA", "CBC"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoastRule rule = make_rule(0, {B, D});
    rule.item_slots[0] = {0x200, 0};
    auto world = make_world();
    world->mapz.at(X, Y) = 3;
    random_seed(world->rng, 7);
    Random replay = world->rng;
    run(*world, {rule}, kCoastWithAThird, c.picture);

    std::int32_t offset = 0;
    for (int i = 0; i < c.placements; ++i) {
      random_between(replay, 10, 20);
      offset = random_between(replay, 100, 200);
    }
    const auto items = items_at(*world, X, Y);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tile, 0x200);
    EXPECT_EQ(items[0].z, 3 + offset);
    EXPECT_EQ(world->rng.draws, 2u * static_cast<unsigned>(c.placements) + c.row_draws);
  }
}

TEST(CoastTransitions, ItemGoesToTheDiagonalNeighbourAndReplacesItsList) {
  for (const std::int32_t mode : {1, 2, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    CoastRule rule = make_rule(mode);
    rule.item_slots[0] = {0x200, 0};
    auto world = make_world();
    world->statics.append(X + 1, Y + 1, StaticItem{0x555, 1, 2});
    world->statics.append(X + 1, Y + 1, StaticItem{0x666, 1, 2});
    world->mapz.at(X + 1, Y + 1) = -7;
    world->mapz.at(X, Y) = 50;
    random_seed(world->rng, 5);
    Random replay = world->rng;
    run(*world, {rule}, kCoastWithAThird, {"CCC", "AAA", "CBC"});

    random_between(replay, 10, 20);
    const std::int32_t offset = random_between(replay, 100, 200);
    EXPECT_FALSE(world->statics.has_list(X, Y));
    const auto items = items_at(*world, X + 1, Y + 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tile, 0x200);
    EXPECT_EQ(items[0].z, -7 + offset);
    EXPECT_EQ(items[0].hue, 0);
    EXPECT_EQ(world->z.at(X, Y), -15);  // a fixed altitude is written in mode 2 too
  }
}

TEST(CoastTransitions, NegativeModeMovesTheItemUpAndLeftWhileInsideTheGrids) {
  CoastRule rule = make_rule(-2);
  rule.item_slots[0] = {0x200, 0};
  const CoastRules rules{rule};
  {
    auto world = make_world();
    run(*world, rules, {}, {"CCC", "AAA", "CBC"});
    EXPECT_EQ(items_at(*world, X - 2, Y - 2).size(), 1u);
    EXPECT_FALSE(world->statics.has_list(X, Y));
  }
  {
    // From (1, 5) the item cell would be (-1, 3): nothing is placed or drawn.
    auto world = make_world();
    paint(*world, 0, 4, {"CCC", "AAA", "CBC"}, kColours);
    const CoastTransitions job(rules, kCoastWithAThird);
    apply_coast_rules(*world, job, 1, 5);
    EXPECT_EQ(world->tile.at(1, 5), 0x100);
    EXPECT_EQ(world->rng.draws, 0u);
    EXPECT_EQ(world->statics.node_count(), 2u);  // no-node and end marker only: no item
  }
}

TEST(CoastTransitions, ItemAltitudeOffsetComesFromTheRecordBeforeTheColour) {
  const auto rec = [](std::int32_t colour, std::int32_t lo, std::int32_t hi) {
    return ColorRule{static_cast<std::uint32_t>(colour), 0, lo, hi};
  };
  struct Case {
    const char* what;
    std::vector<ColorRule> coast;
    int draws;  // records passed before A's first record
  };
  const Case cases[] = {
      {"A first", {rec(A, 30, 40), rec(B, 1, 9)}, 0},
      {"A third", {rec(C, 10, 20), rec(B, 100, 200), rec(A, 30, 40)}, 2},
      {"A second and fourth", {rec(C, 10, 20), rec(A, 30, 40), rec(B, 1, 9), rec(A, 50, 60)}, 1},
      {"A missing", {rec(C, 10, 20), rec(B, 100, 200)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoastRule rule = make_rule(0);
    rule.item_slots[0] = {0x200, 0};
    auto world = make_world();
    world->mapz.at(X, Y) = 12;
    random_seed(world->rng, 4242);
    Random replay = world->rng;
    run(*world, {rule}, c.coast, {"CCC", "AAA", "CBC"});

    std::int32_t offset = 0;
    for (int i = 0; i < c.draws; ++i)
      offset = random_between(replay, c.coast[static_cast<std::size_t>(i)].min_z,
                              c.coast[static_cast<std::size_t>(i)].max_z);
    const auto items = items_at(*world, X, Y);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].z, 12 + offset);
    EXPECT_EQ(world->rng.draws, static_cast<std::uint64_t>(c.draws));
  }
}

TEST(CoastTransitions, NeighbourLeftOfColumnZeroHasColourZero) {
  // Other colour 0 matches the missing column at x = -1: B on the left.
  auto world = make_world();
  paint(*world, 0, 4, {"AC", "AC", "AC"}, kColours);
  const CoastRules rules{make_rule(0, {0})};
  const CoastTransitions job(rules, {});
  apply_coast_rules(*world, job, 0, 5);
  EXPECT_EQ(world->tile.at(0, 5), 0x101);
  EXPECT_EQ(world->mark.at(0, 5), 1);
}

TEST(CoastTransitions, RulesRunInFileOrderAndTheLastMatchDecides) {
  // Two rules for A: the first matches B below, the second D above; a rule
  // for another own colour between them does nothing.
  CoastRule first = make_rule(0);
  CoastRule other = make_rule(0);
  other.own_colour = C;
  other.tile_slots = numbered_slots(0x700);
  CoastRule second = make_rule(0, {D});
  second.tile_slots = numbered_slots(0x300);
  auto world = make_world();
  run(*world, {first, other, second}, {}, {"CDC", "AAA", "CBC"});
  EXPECT_EQ(world->tile.at(X, Y), 0x302);  // second rule, row 1 (slot 2)
  EXPECT_EQ(world->mark.at(X, Y), 1);
}

}  // namespace
}  // namespace terravel
