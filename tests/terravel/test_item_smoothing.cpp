/*
 * Paints a 3x3 picture of colours around one cell, smooths that cell alone, and checks the item
 * left there and how many random draws it took. The picture decides which slot of a rule supplies
 * the tile, while the coast records decide the offset added to the altitude. Each run needs a
 * fresh world, because a cell that already holds an item gets no other. Where a draw is expected,
 * the generator is copied after seeding and before the run, so the copy can repeat the same draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "border_fixtures.h"
#include "core/random.h"
#include "stages/item_smoothing.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_at;
using testing::make_world;
using testing::numbered_slots;
using testing::paint;

constexpr std::int32_t A = 0x00A0A0, B = 0x0000B0, C = 0x00C0C0;
const std::map<char, std::int32_t> kColours{{'A', A}, {'B', B}, {'C', C}};
constexpr int X = 20, Y = 30;

// With the default base, slot n holds 0x200 + n, so an expected tile names the slot that was
// chosen: 0x208 means slot 8.
ItemsSmoothRule make_rule(std::int32_t base = 0x200) {
  ItemsSmoothRule rule;
  rule.own_colours = {A};
  rule.item_slots = numbered_slots(base);
  return rule;
}

// Rows run from y-1 to y+1 and letters from x-1 to x+1, so picture[1][1] is the smoothed cell.
// Pictures may use only the letters in kColours.
void run(World& world, const ItemsSmoothRules& rules, const std::vector<ColorRule>& coast,
         std::array<std::string_view, 3> picture) {
  paint(world, X - 1, Y - 1, {picture[0], picture[1], picture[2]}, kColours);
  const ItemSmoothing job(rules, coast);
  smooth_items(world, job, X, Y);
}

// The size check does not end the test, so an empty cell returns -1, which matches no expected
// tile, instead of indexing an empty list.
std::int32_t item_tile(const World& world) {
  const auto items = items_at(world, X, Y);
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? -1 : items[0].tile;
}

TEST(ItemSmoothing, ItemFollowsTheShapeOfTheBorder) {
  struct Case {
    const char* what;
    std::array<std::string_view, 3> picture;
    std::int32_t tile;
  };
  // A corner needs both adjacent sides foreign; the diagonal between them does not change the
  // slot. In the last case those sides are B and C, so two different foreign colours still form
  // one corner.
  const Case cases[] = {
      {"inside the area: the fill item", {"AAA", "AAA", "AAA"}, 0x205},
      {"other colour below", {"AAA", "AAA", "ABA"}, 0x200},
      {"other colour above", {"ABA", "AAA", "AAA"}, 0x202},
      {"touch at (-1,+1)", {"AAA", "AAA", "BAA"}, 0x205},
      {"touch at (+1,-1)", {"AAB", "AAA", "AAA"}, 0x207},
      {"corner, diagonal of own colour", {"AAA", "AAB", "ABA"}, 0x208},
      {"corner, diagonal of another colour", {"AAA", "AAB", "ABB"}, 0x208},
      {"corner toward (-1,-1)", {"CBA", "CAA", "AAA"}, 0x20A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = make_world();
    run(*world, {make_rule()}, {}, c.picture);
    EXPECT_EQ(item_tile(*world), c.tile);
    EXPECT_EQ(world->rng.draws, 0u);
  }
}

// Both slots hold two values, yet no draw is expected: the fill item is taken by position, not
// picked.
TEST(ItemSmoothing, FillItemIsTheFirstValueOfSlotFive) {
  ItemsSmoothRule rule = make_rule();
  rule.item_slots[5] = {0x205, 0x905};
  rule.item_slots[0] = {0, 0};  // a match that yields 0 falls back to the fill item too
  for (const auto picture : {std::array<std::string_view, 3>{"AAA", "AAA", "AAA"},
                             std::array<std::string_view, 3>{"AAA", "AAA", "ABA"}}) {
    auto world = make_world();
    run(*world, {rule}, {}, picture);
    EXPECT_EQ(item_tile(*world), 0x205);
    EXPECT_EQ(world->rng.draws, 0u);
  }
}

TEST(ItemSmoothing, SlotWithTwoValuesPicksOne) {
  ItemsSmoothRule rule = make_rule();
  rule.item_slots[0] = {0x200, 0x900};
  auto world = make_world();
  random_seed(world->rng, 2);
  Random replay = world->rng;
  run(*world, {rule}, {}, {"AAA", "AAA", "ABA"});
  EXPECT_EQ(item_tile(*world), pick_slot(rule.item_slots[0], replay));
  EXPECT_EQ(world->rng.draws, 1u);
}

// The marked cell has a border below it, so the mark must win over a matching shape as well.
TEST(ItemSmoothing, OccupiedOrMarkedCellGetsNothing) {
  {
    auto world = make_world();
    world->statics.append(X, Y, StaticItem{0x777, 0, 0});
    run(*world, {make_rule()}, {}, {"AAA", "AAA", "AAA"});
    ASSERT_EQ(items_at(*world, X, Y).size(), 1u);
    EXPECT_EQ(items_at(*world, X, Y)[0].tile, 0x777);
  }
  {
    auto world = make_world();
    world->mark.set(X, Y, 1);
    run(*world, {make_rule()}, {}, {"AAA", "AAA", "ABA"});
    EXPECT_FALSE(world->statics.has_list(X, Y));
  }
}

TEST(ItemSmoothing, FirstRuleThatListsTheColourWins) {
  // The first rule lists A second; the later rule would draw for its slot
  // with two values, but finds the cell occupied.
  ItemsSmoothRule first = make_rule();
  first.own_colours = {C, A};
  ItemsSmoothRule later = make_rule(0x300);
  later.item_slots[0] = {0x300, 0x301};
  ItemsSmoothRule other = make_rule(0x400);
  other.own_colours = {B};
  auto world = make_world();
  run(*world, {other, first, later}, {}, {"AAA", "AAA", "ABA"});
  EXPECT_EQ(item_tile(*world), 0x200);
  EXPECT_EQ(world->rng.draws, 0u);
}

// The record just before A supplies the offset, not A's own range 5 to 9. With A fourth, three
// draws are made and the last, from -20 to -10, is kept, giving an altitude from -24 to -14. With
// A first or missing there are no draws and the altitude stays -4.
TEST(ItemSmoothing, AltitudeIsMapzPlusTheOffsetOfThePreviousCoastRecord) {
  const auto rec = [](std::int32_t colour, std::int32_t lo, std::int32_t hi) {
    return ColorRule{static_cast<std::uint32_t>(colour), 0, lo, hi};
  };
  struct Case {
    const char* what;
    std::vector<ColorRule> coast;
    int draws;
  };
  const Case cases[] = {
      {"A first", {rec(A, 5, 9), rec(B, 1, 3)}, 0},
      {"A fourth", {rec(C, 1, 3), rec(B, 40, 60), rec(C, -20, -10), rec(A, 5, 9)}, 3},
      {"A missing", {rec(C, 1, 3)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = make_world();
    world->mapz.at(X, Y) = -4;
    random_seed(world->rng, 77);
    Random replay = world->rng;
    run(*world, {make_rule()}, c.coast, {"AAA", "AAA", "AAA"});
    std::int32_t offset = 0;
    // Earlier results are overwritten but must still be drawn, or the copy would fall out of step
    // with the run.
    for (int i = 0; i < c.draws; ++i)
      offset = random_between(replay, c.coast[static_cast<std::size_t>(i)].min_z,
                              c.coast[static_cast<std::size_t>(i)].max_z);
    const auto items = items_at(*world, X, Y);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].z, -4 + offset);
    EXPECT_EQ(items[0].hue, 0);
    EXPECT_EQ(world->rng.draws, static_cast<std::uint64_t>(c.draws));
  }
}

}  // namespace
}  // namespace terravel
