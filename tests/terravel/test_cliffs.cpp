#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/world.h"
#include "stages/cliffs.h"
#include "test_support.h"

namespace terravel {
namespace {

using Colours = std::vector<std::int32_t>;

constexpr std::int32_t kCliff = 0xC0C0C0;
constexpr std::int32_t kGrass = 0x00A000;
constexpr std::int32_t kWater = 0x0000C0;
constexpr std::int32_t kRock = 0xC00000;
constexpr std::int32_t kPlainTile = 0xA8;
constexpr std::int32_t kPlainZ = 33;

CliffRecord rec(Colours a, Colours b, std::int32_t t1, std::int32_t t2 = 0, std::int32_t t3 = 0) {
  return CliffRecord{std::move(a), std::move(b), t1, t2, t3};
}

class CliffsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.cliff_tile_1 = 0x501;
    table.cliff_tile_2 = 0x502;
    table.cliff_tile_3 = 0x503;
    table.cliff_colour = kCliff;
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 40; ++y) {
        world->karte.at(x, y) = kGrass;
        world->tile.at(x, y) = kPlainTile;
        world->z.set(x, y, kPlainZ);
      }
  }

  void paint(int x, int y, std::int32_t colour = kCliff) { world->karte.at(x, y) = colour; }
  void run(int x, int y) { place_cliffs(*world, table, x, y); }
  // Every cell of the area, x outer and y inner, as the sweep calls the stage.
  void run_all() {
    for (int x = 0; x < 40; ++x)
      for (int y = 0; y < 40; ++y) run(x, y);
  }
  std::int32_t tile(int x, int y) const { return world->tile.at(x, y); }

  CliffTable table;
  std::unique_ptr<World> world = testing::make_world();
};

TEST_F(CliffsTest, LoneCliffCellAndOtherColours) {
  table.groups[0].push_back(rec({kGrass}, {kGrass}, 0x300));
  paint(10, 10);
  run_all();
  EXPECT_EQ(world->z.at(10, 10), 0);
  EXPECT_EQ(tile(10, 10), kPlainTile);
  EXPECT_EQ(world->z.at(11, 10), kPlainZ);
  EXPECT_EQ(tile(11, 10), kPlainTile);
  EXPECT_EQ(world->rng.draws, 0u);
}

TEST_F(CliffsTest, RunAlongXUsesColoursAboveAndBelow) {
  // Along the top edge of the map the row above reads colour 0.
  table.groups[0].push_back(rec({0}, {kGrass}, 0x300));
  table.groups[0].push_back(rec({kWater}, {kGrass}, 0x301));
  table.groups[0].push_back(rec({kWater}, {kRock}, 0x302));  // the colour below does not fit
  for (int x = 0; x < 5; ++x) paint(x, 0);
  for (int x = 5; x < 10; ++x) {
    paint(x, 9, kWater);
    paint(x, 10);
  }
  run_all();
  for (int x = 1; x < 4; ++x) EXPECT_EQ(tile(x, 0), 0x300) << x;
  for (int x = 6; x < 9; ++x) EXPECT_EQ(tile(x, 10), 0x301) << x;
  // The ends: group 5 (cliff to the right only) and group 3 (to the left only).
  for (int x : {0, 4, 5, 9}) EXPECT_EQ(tile(x, x < 5 ? 0 : 10), 0x502) << x;
  for (int x = 0; x < 10; ++x) EXPECT_EQ(world->z.at(x, x < 5 ? 0 : 10), 0);
}

TEST_F(CliffsTest, RunAlongYAndItsTwoEnds) {
  table.groups[1].push_back(rec({kGrass}, {kWater}, 0x310));
  table.groups[4].push_back(rec({kGrass}, {kRock}, 0x340));
  for (int y = 5; y < 10; ++y) {
    paint(20, y);
    paint(21, y, kWater);
    paint(30, y);
    paint(31, y, kRock);
  }
  run_all();
  EXPECT_EQ(tile(20, 5), 0x501);  // group 2: cliff below only
  EXPECT_EQ(tile(30, 5), 0x501);
  for (int y = 6; y < 9; ++y) EXPECT_EQ(tile(20, y), 0x310) << y;
  for (int y = 6; y < 9; ++y) EXPECT_EQ(tile(30, y), kPlainTile) << y;
  // Group 4 (cliff above only) has no fixed tile: only a record changes it.
  EXPECT_EQ(tile(20, 9), kPlainTile);
  EXPECT_EQ(tile(30, 9), 0x340);
}

TEST_F(CliffsTest, CornersTeesAndCrossesLetTheLastGroupWin) {
  // colours_b is never compared in the corner groups.
  table.groups[0].push_back(rec({kCliff}, {kGrass}, 0x300));
  table.groups[6].push_back(rec({kRock}, {kWater}, 0x360));
  table.groups[7].push_back(rec({kRock}, {kWater}, 0x370));
  table.groups[8].push_back(rec({kRock}, {kWater}, 0x380));
  table.groups[9].push_back(rec({kRock}, {kWater}, 0x390));
  using Offsets = std::vector<std::pair<int, int>>;
  struct Case {
    const char* name;
    Offsets cliffs;
    Offsets rock;  // diagonal neighbours painted in rock
    std::int32_t tile;
  };
  const Case cases[] = {
      {"corner left and up", {{-1, 0}, {0, -1}}, {}, 0x503},
      {"corner left and up, rock", {{-1, 0}, {0, -1}}, {{1, 1}}, 0x360},
      {"corner right and up", {{1, 0}, {0, -1}}, {{1, 1}}, 0x502},
      {"corner right and up, rock", {{1, 0}, {0, -1}}, {{-1, 1}}, 0x370},
      {"corner right and down", {{1, 0}, {0, 1}}, {{1, -1}}, 0x502},
      {"corner right and down, rock", {{1, 0}, {0, 1}}, {{-1, -1}}, 0x380},
      {"corner left and down", {{-1, 0}, {0, 1}}, {}, 0x502},
      {"corner left and down, rock", {{-1, 0}, {0, 1}}, {{1, -1}}, 0x390},
      // Groups 0, 4, 6 and 7: group 0's match and group 6's fixed tile are overwritten.
      {"tee", {{-1, 0}, {1, 0}, {0, -1}}, {}, 0x502},
      {"tee, rock", {{-1, 0}, {1, 0}, {0, -1}}, {{-1, 1}}, 0x370},
      // Groups 0, 1 and 6 to 9.
      {"cross", {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, {}, 0x502},
      {"cross, rock for group 8", {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, {{-1, -1}}, 0x502},
      {"cross, rock for group 9", {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, {{1, -1}}, 0x390},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    paint(10, 10);
    for (auto [dx, dy] : c.cliffs) paint(10 + dx, 10 + dy);
    for (auto [dx, dy] : c.rock) paint(10 + dx, 10 + dy, kRock);
    run(10, 10);
    EXPECT_EQ(tile(10, 10), c.tile);
    EXPECT_EQ(world->z.at(10, 10), 0);
  }
}

TEST_F(CliffsTest, EveryMatchChoosesATileWithItsOwnDraw) {
  // Corner group 6 compares the diagonal (1, 1) only: every rock in colours_a
  // is a match. A straight run compares both sides: colours_b must fit too.
  table.groups[6].push_back(rec({kRock, kGrass, kRock}, {0}, 0x601, 0x602));
  table.groups[6].push_back(rec({kRock}, {kWater}, 0x611, 0, 0x613));
  table.groups[6].push_back(rec({kRock}, {kWater}, 0x621));
  table.groups[6].push_back(rec({kWater}, {kWater}, 0x631, 0x632, 0x633));
  table.groups[0].push_back(rec({kWater, kWater}, {kRock, kGrass}, 0x700, 0x701));
  table.groups[0].push_back(rec({kWater}, {kRock}, 0x710, 0x711));
  paint(10, 10);
  paint(9, 10);
  paint(10, 9);
  paint(11, 11, kRock);
  paint(25, 20);
  paint(24, 20);
  paint(26, 20);
  paint(25, 19, kWater);
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    random_seed(world->rng, seed);
    world->rng.draws = 0;
    run(10, 10);
    run(25, 20);

    Random expect;
    random_seed(expect, seed);
    random_between(expect, 0, 1);  // group 6: the first record's two matches,
    random_between(expect, 0, 1);
    random_between(expect, 0, 2);  // the three-tile record,
    random_between(expect, 0, 1);  // then the run's record with two matches
    const std::int32_t run_pick = random_between(expect, 0, 1);
    // The tile_1-only record matches last in group 6 and draws nothing.
    EXPECT_EQ(tile(10, 10), 0x621);
    EXPECT_EQ(tile(25, 20), run_pick == 0 ? 0x700 : 0x701);
    EXPECT_EQ(world->rng.state, expect.state);
    EXPECT_EQ(world->rng.draws, 5u);
  }
  // Without the tile_1-only record, the three-tile record decides, and its
  // tile_2 of 0 is written like a tile.
  table.groups[6].erase(table.groups[6].begin() + 2);
  std::vector<std::int32_t> seen;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    random_seed(world->rng, seed);
    run(10, 10);
    Random expect;
    random_seed(expect, seed);
    random_between(expect, 0, 1);
    random_between(expect, 0, 1);
    const std::int32_t pick = random_between(expect, 0, 2);
    EXPECT_EQ(tile(10, 10), pick == 0 ? 0x611 : pick == 1 ? 0 : 0x613);
    EXPECT_EQ(world->rng.state, expect.state);
    seen.push_back(tile(10, 10));
  }
  for (std::int32_t t : {0x611, 0, 0x613})
    EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
}

}  // namespace
}  // namespace terravel
