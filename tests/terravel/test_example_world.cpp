// The example world end to end: worldgen paints the bitmaps, the committed tables of
// examples/world compile a corner of it, and the colour extraction gives the painted colours back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::copy_example_world;
using testing::read_bytes;
using testing::run_terravel;
using testing::run_worldgen;
using testing::TempDir;
using testing::worldgen_binary;

constexpr int kW = 6144;
constexpr int kH = 4096;
constexpr std::uint64_t kBitmapBytes = 54 + 6144ULL * 4096 * 3;

struct Cell {
  unsigned tile;
  int z;
};

Cell map_cell(const std::vector<std::uint8_t>& map, int x, int y) {
  const std::size_t block = static_cast<std::size_t>(x / 8) * 512 + static_cast<std::size_t>(y / 8);
  const std::size_t at = block * 196 + 4 + static_cast<std::size_t>(((y % 8) * 8 + x % 8) * 3);
  return {static_cast<unsigned>(map[at] | map[at + 1] << 8),
          static_cast<int>(static_cast<std::int8_t>(map[at + 2]))};
}

std::uint32_t pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
  const std::size_t at =
      54 + (static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x)) * 3;
  return bmp[at] | bmp[at + 1] << 8 | static_cast<std::uint32_t>(bmp[at + 2]) << 16;
}

TEST(ExampleWorld, WorldgenIsDeterministicAndSizesItsBitmaps) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir a;
  TempDir b;
  ASSERT_EQ(run_worldgen("--size 512 256 '" + a.path().string() + "'"), 0);
  ASSERT_EQ(run_worldgen("--size 512 256 '" + b.path().string() + "'"), 0);
  for (const char* name : {"bmp/karte.bmp", "bmp/mapz.bmp"}) {
    const auto first = read_bytes(a / name);
    EXPECT_EQ(first.size(), 54u + 512u * 256u * 3u) << name;
    EXPECT_EQ(first, read_bytes(b / name)) << name;
  }
  EXPECT_NE(run_worldgen("--size 510 256 '" + a.path().string() + "'"), 0)
      << "a width that is not a multiple of 4 is refused";
}

// terravel check reads the example tables and bitmaps without a warning; the one-pixel lines
// that worldgen paints (cliffs, noisy borders) are only a note.
TEST(ExampleWorld, CheckFindsNoMistake) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  copy_example_world(dir.path());
  ASSERT_EQ(run_worldgen("'" + dir.path().string() + "'"), 0);
  const auto r = testing::run_terravel_with_args(dir.path(), {"check"}, "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find(": warning: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(": error: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("check: 0 errors, 0 warnings"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// Compiles the north-west corner (the sea and a snowy island) with statics, then extracts the
// colours: the tables must read cleanly in both readings and give the painted terrain back.
TEST(ExampleWorld, CompilesACornerAndExtractsItsColours) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  copy_example_world(dir.path());
  ASSERT_EQ(run_worldgen("'" + dir.path().string() + "'"), 0);
  ASSERT_EQ(fs::file_size(dir / "bmp/karte.bmp"), kBitmapBytes);
  ASSERT_EQ(fs::file_size(dir / "bmp/mapz.bmp"), kBitmapBytes);

  // Rows 1 and 2 ticked; statics mode 1, no altitude bitmap, rectangle (300,400)-(1000,1100),
  // item factor 50.
  const auto r = run_terravel(dir.path(), " \xe0P \r1\n0\n1\n300\n400\n1000\n1100\n50\n", "1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << "the readers warn about nothing in the example tables";
  EXPECT_NE(r.out.find("Tiles changed: 6\n"), std::string::npos) << r.out;

  const auto map = read_bytes(dir / "world.map");
  ASSERT_EQ(map.size(), 77070336u);
  // Outside the rectangle: the filler tile.
  EXPECT_EQ(map_cell(map, 100, 100).tile, 0x0244u);
  EXPECT_EQ(map_cell(map, 100, 100).z, 0);
  EXPECT_EQ(map_cell(map, 1000, 700).tile, 0x0244u);
  // Open sea: group 10 holds the one tile 0300, at altitude -5 to -5, and the altitude bitmap
  // is flat there.
  EXPECT_EQ(map_cell(map, 320, 420).tile, 0x0300u);
  EXPECT_EQ(map_cell(map, 320, 420).z, -5);
  EXPECT_EQ(map_cell(map, 999, 1099).tile, 0x0300u);
  // The add-file's cairn on the island.
  EXPECT_EQ(map_cell(map, 660, 760).tile, 0x01A2u);
  EXPECT_EQ(map_cell(map, 660, 760).z, 9);

  // Statics: the island carries items, and nothing lies outside the rectangle.
  const auto index = read_bytes(dir / "statics.idx");
  ASSERT_EQ(index.size(), 4718592u);
  const auto data_size = fs::file_size(dir / "statics.dat");
  EXPECT_GT(data_size, 0u);
  EXPECT_EQ(data_size % 7, 0u);
  for (std::size_t block : {std::size_t{0}, std::size_t{200} * 512 + 300}) {
    const std::size_t at = block * 12 + 4;
    EXPECT_EQ(index[at] & index[at + 1] & index[at + 2] & index[at + 3], 0xFF)
        << "block " << block << " outside the rectangle is empty";
  }

  // The extraction maps the rectangle's tiles back to the colours that were painted (coast
  // bands show as the colour they were painted over, as the tables' coast pairs say).
  const auto painted = read_bytes(dir / "bmp/karte.bmp");
  const auto extracted = read_bytes(dir / "bmp/karte_xxl.bmp");
  ASSERT_EQ(extracted.size(), kBitmapBytes);
  EXPECT_EQ(pixel(extracted, 320, 420), 0x14306Eu);
  EXPECT_EQ(pixel(extracted, 660, 760), 0xE4ECF2u) << "the cairn is a snowfield tile";
  long same = 0;
  long cells = 0;
  std::uint32_t painted_land = 0;
  for (int y = 402; y < 1098; ++y)
    for (int x = 302; x < 998; ++x) {
      const std::uint32_t p = pixel(painted, x, y);
      if (p != 0x14306E) painted_land = p;
      same += p == pixel(extracted, x, y);
      ++cells;
    }
  EXPECT_NE(painted_land, 0u) << "the rectangle holds land";
  EXPECT_GE(same * 1000, cells * 999) << same << " of " << cells << " cells";
}

}  // namespace
}  // namespace terravel
