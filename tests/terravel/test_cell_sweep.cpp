#include <gtest/gtest.h>

#include "border_fixtures.h"
#include "stages/cell_sweep.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_at;
using testing::make_world;
using testing::numbered_slots;
using testing::paint;

constexpr std::int32_t A = 0x00A0A0, B = 0x0000B0, C = 0x00C0C0, G = 0x00E0E0, K = 0x806040;
const std::map<char, std::int32_t> kColours{{'A', A}, {'B', B}, {'C', C}, {'G', G}, {'K', K}};

struct Tables {
  ColourTables colours;
  CoastRules coast;
  TextureSmoothRules textures;
  ItemsSmoothRules items;
  CliffTable cliffs;
};

// Coast, texture and item rules for `own` against B.
Tables tables_for(std::int32_t own, std::int32_t coast_mode) {
  Tables t;
  CoastRule coast;
  coast.own_colour = own;
  coast.other_colours = {B};
  coast.mode = coast_mode;
  coast.tile_slots = numbered_slots(0x100);
  coast.item_slots = numbered_slots(0x200);
  t.coast.push_back(coast);
  TextureSmoothRule texture;
  texture.own_colours = {own};
  texture.other_colours = {B};
  texture.mode = 1;
  texture.tile_slots = numbered_slots(0x300);
  t.textures.push_back(texture);
  ItemsSmoothRule items;
  items.own_colours = {own, G};
  items.item_slots = numbered_slots(0x400);
  t.items.push_back(items);
  t.cliffs.cliff_colour = K;
  return t;
}

void sweep(World& world, const Tables& t) {
  run_cell_sweep(world, t.colours, t.coast, t.textures, t.items, t.cliffs);
}

void fill(World& world, std::int32_t colour, std::int32_t z) {
  for (int x = world.rect.min_x - 1; x <= world.rect.max_x; ++x)
    for (int y = world.rect.min_y - 1; y <= world.rect.max_y; ++y) {
      world.karte.at(x, y) = colour;
      world.z.set(x, y, z);
    }
}

TEST(CellSweep, FourStagesRunInOrderOnEachCell) {
  auto world = make_world();
  world->rect = Rect{10, 10, 15, 15};
  fill(*world, C, 50);
  paint(*world, 10, 10,
        {"CCCCC",
         "CKKKC",  // (12,11): cliff colour, B below, K left and right
         "CCBGC",  // (13,12): a cell item smoothing would fill
         "CCCCC", "CCCCG"},
        kColours);
  world->z.set(12, 12, 10);
  const Tables t = tables_for(K, 1);
  sweep(*world, t);

  // Coast transitions: tile of slot 0, altitude -15, item to (13,12). Texture
  // smoothing then overwrites the tile, marks and levels to 30; the cliff stage
  // then sets the altitude to 0; item smoothing finds the cell marked.
  EXPECT_EQ(world->tile.at(12, 11), 0x300);
  EXPECT_EQ(world->mark.at(12, 11), 1);
  EXPECT_EQ(world->z.at(12, 11), 0);
  EXPECT_FALSE(world->statics.has_list(12, 11));

  // The coast item was in place before the sweep came to (13,12).
  auto items = items_at(*world, 13, 12);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tile, 0x200);

  // A free cell of a listed colour gets its item from item smoothing.
  items = items_at(*world, 14, 14);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].tile & 0xF00, 0x400);
  // Cells of other colours get nothing.
  EXPECT_FALSE(world->statics.has_list(10, 10));
}

TEST(CellSweep, TextureSmoothingSeesAltitudesThisSweepChanged) {
  auto world = make_world();
  world->rect = Rect{10, 10, 16, 16};
  fill(*world, C, 50);
  paint(*world, 11, 11,
        {"CBCC",
         "AAAB",  // (12,12): coast row with B above, marked; (13,12): B right
         "AAAC",  // (12,13): B below
         "ABAC"},
        kColours);
  for (const auto& [x, y] : {std::pair{12, 11}, {14, 12}, {12, 14}}) world->z.set(x, y, 10);
  const Tables t = tables_for(A, 0);
  sweep(*world, t);

  const std::int32_t coast_z = world->z.at(12, 12);  // drawn by coast transitions
  EXPECT_EQ(world->mark.at(12, 12), 1);
  EXPECT_EQ(world->tile.at(12, 12), 0x102);
  EXPECT_GE(coast_z, -4);
  EXPECT_LE(coast_z, 2);
  // (13,12) levels with its neighbour at x-1, (12,13) with its neighbour at
  // y-1: both read the altitude the sweep gave (12,12), not the 50 it had.
  EXPECT_EQ(world->tile.at(13, 12), 0x303);
  EXPECT_EQ(world->z.at(13, 12), (10 + coast_z) / 2);
  EXPECT_EQ(world->tile.at(12, 13), 0x300);
  EXPECT_EQ(world->z.at(12, 13), (10 + coast_z) / 2);
}

}  // namespace
}  // namespace terravel
