/*
 * Checks reading a world.map file back into a world's colour and altitude grids, and filling
 * undecided cells from nearby coast colours. The reader tests build map bytes in memory or let
 * write_map_file make them, then compare single cells after read_map_file. The coast tests place a
 * few cells by hand, run compensate_coasts through one helper and look at the colours left in the
 * grid. Messages are captured and compared as well, and the trouble flag is shared by the whole
 * process, so the test that raises it also clears it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/errors.h"
#include "extract/map_reader.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

// Each id gets 0x100000 + id, which is above any 16-bit tile number. A translated cell can
// therefore never be mistaken for one passed through: tile 3 reads as 0x100003, tile 0x4000 as
// 0x4000.
ColourTokens numbered_tokens() {
  ColourTokens tokens;
  for (int id = 0; id < kTokenCount; ++id)
    tokens.token_table[static_cast<std::size_t>(id)] = 0x100000 + id;
  return tokens;
}

TEST(MapReader, ReadsEveryCellThroughTheTokenTable) {
  TempDir dir;
  // Zero bytes give every block a zero header and every cell not set below tile 0 at altitude 0,
  // which must read back as 0x100000.
  std::string map(map_file_bytes(), '\0');
  for (int y = 16; y < 24; ++y)
    for (int x = 8; x < 16; ++x) testing::put_map_cell(map, x, y, 3, 10);  // block (1, 2)
  // Has to follow the loop, which would otherwise overwrite this cell of the same block. Tile 4095
  // is the last id the table translates; 4096 below is the first that passes through.
  testing::put_map_cell(map, 13, 22, 4095, 0);
  testing::put_map_cell(map, 100, 200, 0x4000, 0xFF);
  testing::put_map_cell(map, 101, 200, 4096, 0x7F);
  testing::put_map_cell(map, 6143, 4095, 0x1234, 0x80);
  const auto file = dir.write("world.map", map);

  auto world = testing::make_world();
  world->karte.at(kMapWidth, 0) = 77;  // the margin stays as it is
  world->z.set(0, kMapHeight, 78);
  world->karte.at(20, 20) = 79;  // a cell is overwritten whatever it held
  const ColourTokens tokens = numbered_tokens();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(read_map_file(*world, tokens, file));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "SYS|Read " + file.string() + " and create Array...\n");

  for (int y = 16; y < 24; ++y) {
    for (int x = 8; x < 16; ++x) {
      if (x == 13 && y == 22) continue;
      ASSERT_EQ(world->karte.at(x, y), 0x100003) << x << "," << y;
      ASSERT_EQ(world->z.at(x, y), 10) << x << "," << y;
    }
  }
  EXPECT_EQ(world->karte.at(13, 22), 0x100000 + 4095);
  EXPECT_EQ(world->karte.at(100, 200), 0x4000);  // passed through
  EXPECT_EQ(world->z.at(100, 200), 255);         // not sign-extended
  EXPECT_EQ(world->karte.at(101, 200), 4096);
  EXPECT_EQ(world->z.at(101, 200), 127);
  EXPECT_EQ(world->karte.at(6143, 4095), 0x1234);
  EXPECT_EQ(world->z.at(6143, 4095), 0x80);
  EXPECT_EQ(world->karte.at(20, 20), 0x100000);
  EXPECT_EQ(world->karte.at(0, 0), 0x100000);
  EXPECT_EQ(world->karte.at(kMapWidth, 0), 77);
  EXPECT_EQ(world->z.at(0, kMapHeight), 78);
}

TEST(MapReader, ReadsBackWhatTheMapWriterWrote) {
  TempDir dir;
  auto world = testing::make_world();
  // Altitudes stay at 125 or lower, since the writer replaces higher ones with a random draw and
  // the comparison would then fail. The tiles cover both sides of the token limit.
  const std::vector<std::array<int, 4>> cells = {
      {0, 0, 7, -128}, {13, 21, 0x4000, -1}, {4000, 3000, 2, 125}, {6143, 4095, 4095, 0}};
  for (const auto& [x, y, tile, z] : cells) {
    world->tile.at(x, y) = static_cast<std::uint16_t>(tile);
    world->z.set(x, y, z);
  }
  write_map_file(*world, dir / "round.map");
  const ColourTokens tokens = numbered_tokens();
  auto back = testing::make_world();
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(read_map_file(*back, tokens, dir / "round.map"));
  ::testing::internal::GetCapturedStdout();
  for (const auto& [x, y, tile, z] : cells) {
    // The file holds only the low 8 bits of an altitude and the reader takes them as unsigned:
    // -128 comes back as 128, -1 as 255.
    EXPECT_EQ(back->karte.at(x, y), tile < kTokenCount ? 0x100000 + tile : tile);
    EXPECT_EQ(back->z.at(x, y), z & 0xFF);
  }
  EXPECT_EQ(back->karte.at(1, 0), 0x100000);
}

TEST(MapReader, AShortFileIsReadAsFarAsItGoes) {
  TempDir dir;
  // The first block column and the first two blocks and one cell of the second.
  std::string map(kMapBlockBytes * (static_cast<std::size_t>(blocks_y()) + 2) + 4 + 3, '\0');
  // Blocks are stored column by column, so these 512 blocks of 196 bytes fill the first 100352
  // bytes of the file.
  for (int y = 0; y < kMapHeight; ++y)
    for (int x = 0; x < 8; ++x) testing::put_map_cell(map, x, y, 3, 10);
  testing::put_map_cell(map, 8, 15, 5, 6);
  // First cell of block (1, 2), which starts at byte 100744. After the 4-byte header its record
  // takes bytes 100748 to 100750, the last three of the file.
  testing::put_map_cell(map, 8, 16, 5, 6);
  const auto file = dir.write("short.map", map);
  const ColourTokens tokens = numbered_tokens();
  auto world = testing::make_world();
  // A value from before the read, in the first cell past the end of the data: it must become 0,
  // not survive.
  world->z.set(9, 16, 50);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // A short file still counts as read; the shortage shows only in the message on stderr.
  ASSERT_TRUE(read_map_file(*world, tokens, file));
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("short.map is shorter than a full map (100751 of 77070336 bytes)"),
            std::string::npos)
      << err;
  EXPECT_EQ(world->karte.at(7, 4095), 0x100003);
  EXPECT_EQ(world->z.at(7, 4095), 10);
  EXPECT_EQ(world->karte.at(8, 15), 0x100005);
  EXPECT_EQ(world->karte.at(8, 16), 0x100005);  // the last whole cell
  EXPECT_EQ(world->z.at(8, 16), 6);
  // The missing part reads as zero bytes, so tile 0 at altitude 0: the next cell of the cut row,
  // the next row of the same block, and the far end of the map.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{9, 16}, {8, 17}, {6143, 4095}}) {
    EXPECT_EQ(world->karte.at(x, y), 0x100000) << x << "," << y;
    EXPECT_EQ(world->z.at(x, y), 0) << x << "," << y;
  }
}

TEST(MapReader, AMapFileThatCannotBeOpenedLeavesTheGridsAlone) {
  TempDir dir;
  auto world = testing::make_world();
  world->karte.at(5, 5) = 42;
  // Clears what an earlier test may have left, so that the flag checked after the loop comes from
  // these reads.
  reset_trouble();
  // A directory exists but is no readable map, and must fail just like a missing file.
  for (const auto& path : {dir / "missing.map", dir.path()}) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read_map_file(*world, numbered_tokens(), path));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError: Can't open " + path.string() + ".");
  }
  EXPECT_TRUE(had_trouble());
  reset_trouble();
  EXPECT_EQ(world->karte.at(5, 5), 42);
}

// A world of colour-0 cells with undecided cells and coast colours put in by hand.
struct Placement {
  int x, y;
  std::int32_t colour;
};

constexpr std::int32_t kA = 0x0000C0;
constexpr std::int32_t kB = 0x40FFFF;
constexpr std::int32_t kU = undecided_colour;

// Puts the cells into the world, runs the compensation with `coast` as the first entries of the
// coast colour table, and returns the colour at (x, y). The order of `coast` matters, as a later
// entry beats an earlier one. The world is not restored, so a caller that uses it again must reset
// the cells.
std::int32_t compensated(const std::vector<Placement>& cells, std::vector<std::int32_t> coast,
                         int x, int y, World& world) {
  for (const auto& p : cells) world.karte.at(p.x, p.y) = p.colour;
  ColourTokens tokens;
  reset_colour_tokens(tokens);
  for (std::size_t i = 0; i < coast.size(); ++i) tokens.coast_colours[i] = coast[i];
  ::testing::internal::CaptureStdout();
  compensate_coasts(world, tokens);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SYS|Compensate Coasts...\n");
  return world.karte.at(x, y);
}

TEST(CompensateCoasts, NeighbourhoodCases) {
  struct Case {
    const char* name;
    std::vector<Placement> cells;
    std::vector<std::int32_t> coast;
    int x, y;
    std::int32_t expected;
  };
  // A coast colour is found up to three cells away along the row, the column or a diagonal. List
  // order decides between two finds, not distance: in the first case A is nearer, yet B wins.
  // Undecided cells in column 0 or row 0 are never filled, though (1, 1) is.
  const std::vector<Case> cases = {
      {"A two left, B three below: the later coast colour wins",
       {{50, 50, kU}, {48, 50, kA}, {50, 53, kB}},
       {kA, kB},
       50,
       50,
       kB},
      {"the same with the list the other way round",
       {{50, 50, kU}, {48, 50, kA}, {50, 53, kB}},
       {kB, kA},
       50,
       50,
       kA},
      {"diagonal three away", {{50, 50, kU}, {47, 53, kA}}, {kA}, 50, 50, kA},
      {"up-right three away", {{50, 50, kU}, {53, 47, kA}}, {kA}, 50, 50, kA},
      {"four away", {{50, 50, kU}, {46, 50, kA}, {50, 54, kA}}, {kA}, 50, 50, kU},
      {"a knight's move", {{50, 50, kU}, {51, 52, kA}, {48, 49, kA}}, {kA}, 50, 50, kU},
      {"a colour not in the list", {{50, 50, kU}, {50, 51, kB}}, {kA}, 50, 50, kU},
      {"an empty list", {{50, 50, kU}, {50, 51, kA}}, {}, 50, 50, kU},
      {"a decided cell", {{50, 50, 0x123456}, {50, 51, kA}}, {kA}, 50, 50, 0x123456},
      {"column 0", {{0, 50, kU}, {1, 50, kA}}, {kA}, 0, 50, kU},
      {"row 0", {{50, 0, kU}, {50, 1, kA}}, {kA}, 50, 0, kU},
      {"next to column 0 and row 0", {{1, 1, kU}, {1, 4, kA}}, {kA}, 1, 1, kA},
      {"the far corner of the map", {{6143, 4095, kU}, {6140, 4092, kA}}, {kA}, 6143, 4095, kA},
      {"the margin is looked at", {{6143, 100, kU}, {6146, 100, kA}}, {kA}, 6143, 100, kA},
  };
  // One world serves all cases, which works only because each case sets its cells back to 0
  // afterwards.
  auto world = testing::make_world();
  for (const Case& c : cases) {
    EXPECT_EQ(compensated(c.cells, c.coast, c.x, c.y, *world), c.expected) << c.name;
    for (const auto& p : c.cells) world->karte.at(p.x, p.y) = 0;  // only these can change
  }
}

// The scan goes through columns from left to right and down each column, writing into the grid it
// reads. One coloured cell can thus spread any distance down or to the right in a single pass, but
// only three cells up.
TEST(CompensateCoasts, ChangedCellsCountAtOnceInScanOrder) {
  auto world = testing::make_world();
  std::vector<Placement> cells = {{100, 100, kA}};
  for (int y = 90; y < 100; ++y) cells.push_back({100, y, kU});   // above: visited first
  for (int y = 101; y < 300; ++y) cells.push_back({100, y, kU});  // below: visited after
  for (int x = 101; x < 120; ++x) cells.push_back({x, 100, kU});  // right: later columns
  compensated(cells, {kA}, 0, 0, *world);
  for (int y = 101; y < 300; ++y) ASSERT_EQ(world->karte.at(100, y), kA) << y;
  for (int x = 101; x < 120; ++x) ASSERT_EQ(world->karte.at(x, 100), kA) << x;
  // Row 97 still sees the coloured cell at row 100. Row 96 sees only rows 97 to 99, which are
  // undecided when it is visited and are filled too late for it.
  for (int y = 90; y < 97; ++y) EXPECT_EQ(world->karte.at(100, y), kU) << y;
  for (int y = 97; y < 100; ++y) EXPECT_EQ(world->karte.at(100, y), kA) << y;
}

}  // namespace
}  // namespace terravel
