#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "stages/item_placement.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_of;
using testing::make_world;

constexpr std::int32_t kGrass = 0x00AA00;

ItemPart part(std::int32_t tile, std::int32_t z, std::int32_t dx = 0, std::int32_t dy = 0,
              std::int32_t hue = 0) {
  return ItemPart{tile, z, hue, dx, dy};
}

TEST(ItemPlacement, DrawsFallIntoWeightBands) {
  // Weights 5 and 10 with factor 99: draws 0..5 take the first item, 6..15 the
  // second, 16..99 nothing; a choice without parts places nothing. A negative
  // weight gives back what the weights before it took (20, -15, 10: only draws
  // 0..20 take an item, though the weights sum to 15), and weights past 31
  // bits wrap (5 and 2^31 - 2: every draw from 6 takes the second).
  auto w = make_world();
  const ItemTable table = {
      {kGrass, {{5, {part(0x100, 0)}}, {10, {part(0x200, 0)}}}},
      {0x123456, {{50, {}}, {50, {part(0x300, 0)}}}},
      {0x654321, {{20, {part(0x400, 0)}}, {-15, {part(0x500, 0)}}, {10, {part(0x600, 0)}}}},
      {0x0F0F0F, {{5, {part(0x700, 0)}}, {INT32_MAX - 1, {part(0x800, 0)}}}},
  };
  const int kCells = 3000;
  for (int y = 0; y < kCells; ++y) {
    w->karte.at(7, y) = kGrass;
    w->karte.at(8, y) = 0x123456;
    w->karte.at(9, y) = 0x654321;
    w->karte.at(10, y) = 0x0F0F0F;
  }
  w->rect = Rect{7, 0, 11, kCells};
  random_seed(w->rng, 4242);
  Random shadow = w->rng;
  place_items(*w, table, 99);

  std::set<int> seen;
  for (int x = 7; x <= 10; ++x) {
    for (int y = 0; y < kCells; ++y) {
      const int draw = random_between(shadow, 0, 99);
      seen.insert(draw);
      const auto items = items_of(w->statics, x, y);
      std::int32_t want = 0;
      if (x == 7) want = draw <= 5 ? 0x100 : draw <= 15 ? 0x200 : 0;
      if (x == 8) want = draw <= 50 ? 0 : 0x300;
      if (x == 9) want = draw <= 20 ? 0x400 : 0;
      if (x == 10) want = draw <= 5 ? 0x700 : 0x800;
      if (want == 0) {
        EXPECT_TRUE(items.empty()) << x << "," << y << " draw " << draw;
      } else {
        ASSERT_EQ(items.size(), 1u) << x << "," << y << " draw " << draw;
        EXPECT_EQ(items[0].tile, want) << x << "," << y << " draw " << draw;
      }
    }
  }
  EXPECT_EQ(w->rng.draws, shadow.draws);
  EXPECT_EQ(w->rng.state, shadow.state);
  for (int edge : {0, 5, 6, 15, 16, 50, 51, 99}) EXPECT_TRUE(seen.count(edge)) << edge;
}

TEST(ItemPlacement, EveryBlockOfTheColourDrawsInFileOrder) {
  auto w = make_world();
  const ItemTable table = {
      {kGrass, {{1, {part(0x10, 0)}}}},
      {0x0000FF, {{1, {part(0x20, 0)}}}},
      {kGrass, {{1, {part(0x30, 0)}}}},
  };
  for (int y = 0; y < 4; ++y) w->karte.at(3, y) = kGrass;
  w->rect = Rect{3, 0, 4, 4};
  place_items(*w, table, 1);  // draws 0 or 1: always the first choice
  EXPECT_EQ(w->rng.draws, 8u);
  for (int y = 0; y < 4; ++y) {
    const auto items = items_of(w->statics, 3, y);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].tile, 0x10);
    EXPECT_EQ(items[1].tile, 0x30);
  }
}

TEST(ItemPlacement, GroundHeightIsTheMeanOfFourCellsTruncatedTowardZero) {
  auto w = make_world();
  const ItemTable table = {{kGrass, {{0, {part(0x10, 0)}}}}};
  struct Case {
    int x;
    std::int32_t z[4];  // (x,y), (x+1,y), (x,y+1), (x+1,y+1)
    std::int32_t ground;
  };
  constexpr std::int32_t kBig = 2'000'000'000;
  const Case cases[] = {{10, {-3, -2, -2, -2}, -2},
                        {20, {1, 1, 1, 2}, 1},
                        {30, {7, -9, 0, 0}, 0},
                        // the sum is exact: four huge altitudes do not wrap
                        {40, {kBig, kBig, kBig, kBig}, kBig},
                        {50, {-kBig, -kBig, -kBig, -kBig - 3}, -kBig}};
  for (const Case& c : cases) {
    w->karte.at(c.x, 50) = kGrass;
    w->z.set(c.x, 50, c.z[0]);
    w->z.set(c.x + 1, 50, c.z[1]);
    w->z.set(c.x, 51, c.z[2]);
    w->z.set(c.x + 1, 51, c.z[3]);
  }
  w->rect = Rect{0, 50, 100, 51};
  place_items(*w, table, 0);
  for (const Case& c : cases) {
    const auto items = items_of(w->statics, c.x, 50);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].z, c.ground) << c.x;
  }
}

TEST(ItemPlacement, LaterPartsStandOnTheFirstPartsGroundAndMarkedCellsDrawNothing) {
  auto w = make_world();
  // The first tile one cell east of the filled cell, 3 up; the second one cell
  // north of the filled cell, 20 above the first.
  const ItemTable table = {
      {kGrass, {{10, {part(0x10, 3, 1, 0, 0x21), part(0x11, 20, 0, -1, 0x22)}}}}};
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 30; ++y) w->z.set(x, y, x * 4 + y * 8);  // every cell its own height
  w->karte.at(10, 10) = kGrass;
  w->karte.at(10, 11) = kGrass;
  w->mark.set(10, 11, 1);
  w->rect = Rect{0, 0, 30, 30};
  w->statics.append(11, 10, {0x99, 0, 0});  // placed items go after what a cell holds
  random_seed(w->rng, 1);
  place_items(*w, table, 5);
  EXPECT_EQ(w->rng.draws, 1u);  // the marked cell takes no draw

  // Cells (11,10), (12,10), (11,11) and (12,11).
  const std::int32_t ground = (124 + 128 + 132 + 136) / 4;
  const auto first = items_of(w->statics, 11, 10);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].tile, 0x99);
  EXPECT_EQ(first[1].tile, 0x10);
  EXPECT_EQ(first[1].z, ground + 3);
  EXPECT_EQ(first[1].hue, 0x21);
  const auto second = items_of(w->statics, 10, 9);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].tile, 0x11);
  EXPECT_EQ(second[0].z, ground + 3 + 20);
  EXPECT_EQ(second[0].hue, 0x22);
  EXPECT_FALSE(w->statics.has_list(11, 11));
  EXPECT_FALSE(w->statics.has_list(10, 10));
}

TEST(ItemPlacement, PartsOutsideTheGridAreLeftOutWithoutExtraDraws) {
  auto w = make_world();
  const int kLastX = kMapWidth - 1, kLastY = kMapHeight - 1;
  const ItemTable table = {
      // Second part west of the map: left out, the first still placed.
      {1, {{9, {part(0x10, 0), part(0x11, 0, -1, 0)}}}},
      // First part north of the map: its ground is missing, so nothing is placed.
      {2, {{9, {part(0x20, 0, 0, -1), part(0x21, 0)}}}},
      // First part in the margin's last column: its ground reaches past the grid.
      {3, {{9, {part(0x30, 0, 5, 0), part(0x31, 0)}}}},
      // A later part may land in the margin, which the grid still holds; one
      // beyond the margin is left out.
      {4, {{9, {part(0x40, 0), part(0x41, 0, 5, 5), part(0x42, 0, 6, 0)}}}},
  };
  w->karte.at(0, 0) = 1;
  w->karte.at(1, 0) = 2;
  w->karte.at(kLastX, 0) = 3;
  w->karte.at(kLastX, kLastY) = 4;
  for (const Rect& r : {Rect{0, 0, 2, 1}, Rect{kLastX, 0, kMapWidth, 1},
                        Rect{kLastX, kLastY, kMapWidth, kMapHeight}}) {
    w->rect = r;
    place_items(*w, table, 3);
  }
  EXPECT_EQ(w->rng.draws, 4u);
  const auto a = items_of(w->statics, 0, 0);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].tile, 0x10);
  EXPECT_TRUE(items_of(w->statics, 1, 0).empty());
  EXPECT_TRUE(items_of(w->statics, kLastX, 0).empty());
  EXPECT_EQ(items_of(w->statics, kLastX, kLastY).at(0).tile, 0x40);
  EXPECT_EQ(items_of(w->statics, grid_width() - 1, grid_height() - 1).at(0).tile, 0x41);
  EXPECT_EQ(w->statics.node_count(), 2u + 3);  // three items behind the no-node and the end marker
}

}  // namespace
}  // namespace terravel
