#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/world.h"
#include "stages/cliffs.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;
using Colours = std::vector<std::int32_t>;

constexpr std::int32_t kCliff = 0xC0C0C0;
constexpr std::int32_t kGrass = 0x00A000;
constexpr std::int32_t kWater = 0x0000C0;
constexpr std::int32_t kRock = 0xC00000;
constexpr std::int32_t kPlainTile = 0xA8;
constexpr std::int32_t kPlainZ = 33;

CliffTable read_text(const std::string& text) {
  TempDir dir;
  dir.write("scripts/texture_cliff.txt", text);
  return read_cliff_table(dir / "scripts");
}

void expect_record(const CliffRecord& rec, const Colours& a, const Colours& b, std::int32_t t1,
                   std::int32_t t2, std::int32_t t3) {
  EXPECT_EQ(rec.colours_a, a);
  EXPECT_EQ(rec.colours_b, b);
  EXPECT_EQ(rec.tile_1, t1);
  EXPECT_EQ(rec.tile_2, t2);
  EXPECT_EQ(rec.tile_3, t3);
}

TEST(CliffTable, ReadsGroupsAndTheirOddInputs) {
  // The header of group 3 begins with the letter C, so it is read as a record
  // of group 2, and so is the record meant for group 3. The file ends there:
  // groups 3 to 9 stay empty.
  const CliffTable t = read_text(
      "Cliff rules of the north coast\n"
      "0x101 102 103 C0C0C0 rest of line two\n"
      "line three is ignored\n"
      "// runs along x: colours above, colours below\n"
      "00ff00,  0000ff 0000ff 201 0 0\n"
      "\n"
      "00FF00 ff0000,00ff00 202 203 204 trailing note\n"
      "/ runs along y\n"
      "0000ff 00ff00,ff0000 211 212 0\n"
      "// ends going down\n"
      "Corners and ends going left\n"
      "00ff00 0000ff 231 0 0\n");
  EXPECT_EQ(t.cliff_tile_1, 0x101);
  EXPECT_EQ(t.cliff_tile_2, 0x102);
  EXPECT_EQ(t.cliff_tile_3, 0x103);
  EXPECT_EQ(t.cliff_colour, 0xC0C0C0);

  ASSERT_EQ(t.groups[0].size(), 2u);
  expect_record(t.groups[0][0], {0xff00, 0xff}, {0xff}, 0x201, 0, 0);
  expect_record(t.groups[0][1], {0xff00}, {0xff0000, 0xff00}, 0x202, 0x203, 0x204);
  ASSERT_EQ(t.groups[1].size(), 1u);
  expect_record(t.groups[1][0], {0xff}, {0xff00, 0xff0000}, 0x211, 0x212, 0);
  ASSERT_EQ(t.groups[2].size(), 2u);
  // "C" is a colour, "o" ends the list, nothing can be read as the rest.
  expect_record(t.groups[2][0], {0xC}, {0}, 0, 0, 0);
  expect_record(t.groups[2][1], {0xff00}, {0xff}, 0x231, 0, 0);
  for (int g = 3; g < kCliffGroups; ++g) EXPECT_TRUE(t.groups[g].empty()) << "group " << g;

  // The fixed tiles still apply to groups left empty: a cross of cliff cells
  // ends with the fixed tile of group 9.
  auto world = testing::make_world();
  for (auto [x, y] : {std::pair{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}})
    world->karte.at(x, y) = kCliff;
  place_cliffs(*world, t, 5, 5);
  EXPECT_EQ(world->tile.at(5, 5), 0x102);
}

TEST(CliffTable, RecordCutShortIsDroppedWithAWarning) {
  ::testing::internal::CaptureStderr();
  const CliffTable t = read_text(
      "title\n"
      "1 2 3 C0C0C0\n"
      "\n"
      "// group 0\n"
      "00ff00 0000ff 201 0 0\n"
      "\n"
      "00ff00 0000ff 202\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.groups[0].size(), 1u);
  EXPECT_EQ(t.groups[0][0].tile_1, 0x201);
  EXPECT_NE(err.find("texture_cliff.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("texture_cliff.txt:7: warning: "), std::string::npos) << err;
}

TEST(CliffTable, MissingFileTakesTheErrorPath) {
  TempDir dir;
  try {
    read_cliff_table(dir / "scripts");
    FAIL() << "no error for a missing table";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open texture_cliff.txt.");
  }
}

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
