/*
 * Builds small compiled worlds in temporary folders, loads them with load_view_world and checks
 * what the viewer reads back. Each loading test writes the map, statics and pictures first, then
 * loads, then waits on the view's futures before it looks at layers that arrive later. The tile
 * and altitude of the compiled map can be read as soon as the load returns; the painted picture,
 * item counts, diff and findings come after the wait. Folders that cannot be shown must throw
 * WorldFileError with a message naming the file. The last test changes the process-wide world size
 * and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "app/viewer/render.h"
#include "app/viewer/view_json.h"
#include "app/viewer/view_world.h"
#include "common/picture.h"
#include "output/map_file.h"
#include "picture_saves.h"
#include "test_support.h"

namespace terravel::viewer {
namespace {

namespace fs = std::filesystem;
using terravel::testing::TempDir;

constexpr int kDeepSea = 0x0300;  // texture group 10 of the example tables, colour 14306E
constexpr std::uint32_t kDeepSeaColour = 0x14306E;

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One map cell that write_world lays over the sea; z is a signed altitude.
struct Cell {
  int x, y, tile, z;
};

// The statics index and data files of the items, block by block.
void write_statics(const fs::path& dir, const std::vector<PlacedItem>& items) {
  std::string idx, dat;
  // Appends the low n bytes of v, lowest first, so 0x0E00 in two bytes becomes 00 0E.
  auto put = [](std::string& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  // Blocks go down each column of blocks before moving east, the order the index is read by.
  // Scanning all the items for each block groups the data by block whatever order the caller lists
  // them in.
  for (std::size_t b = 0;
       b < static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()); ++b) {
    const std::size_t start = dat.size();
    for (const PlacedItem& p : items) {
      if (static_cast<std::size_t>(p.x / 8) * static_cast<std::size_t>(blocks_y()) +
              static_cast<std::size_t>(p.y / 8) !=
          b)
        continue;
      // Seven bytes an item: tile, place within the block, altitude and hue. The item at 5, 6
      // keeps 5 and 6 there, since it lies in block 0.
      put(dat, static_cast<std::uint32_t>(p.item.tile), 2);
      dat += {static_cast<char>(p.x % 8), static_cast<char>(p.y % 8), static_cast<char>(p.item.z)};
      put(dat, static_cast<std::uint32_t>(p.item.hue), 2);
    }
    // Zero for a block without items; two items give 14.
    const auto len = static_cast<std::uint32_t>(dat.size() - start);
    put(idx, static_cast<std::uint32_t>(start), 4);
    // An empty block is marked by all bits set, not by a length of 0. Every block gets its 12
    // bytes of index either way, so an entry's position alone tells its block.
    put(idx, len ? len : 0xFFFFFFFFu, 4);
    put(idx, len ? len : 0xFFFFFFFFu, 4);
  }
  write_bytes(dir / "statics.idx", idx);
  write_bytes(dir / "statics.dat", dat);
}

// A compiled world from the example's tables: deep sea at altitude -5, with
// the given cells; a painted karte.bmp of 8 x 8 pixels.
void write_world(const fs::path& dir, std::initializer_list<Cell> cells,
                 const std::vector<PlacedItem>& items) {
  // Copied first, so that the files written below replace any of the same name in the example.
  terravel::testing::copy_example_world(dir);
  std::string map(map_file_bytes(), '\0');
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) terravel::testing::put_map_cell(map, x, y, kDeepSea, -5);
  // After the sea fill, which would otherwise cover these cells.
  for (const Cell& c : cells) terravel::testing::put_map_cell(map, c.x, c.y, c.tile, c.z);
  write_bytes(dir / "world.map", map);
  write_statics(dir, items);
  // Rows come first: painted[3][2] is the pixel at x 2, y 3, and the tests look for it as the pair
  // {2, 3}.
  std::vector<std::vector<std::uint32_t>> painted(8, std::vector<std::uint32_t>(8, 0x48A038));
  painted[3][2] = 0x4A90D0;
  terravel::testing::write_bmp24(dir / "bmp" / "karte.bmp", painted);
  terravel::testing::write_bmp24(
      dir / "bmp" / "mapz.bmp",
      std::vector<std::vector<std::uint32_t>>(8, std::vector<std::uint32_t>(8, 0x808080)));
}

// The two folders differ in just two cells, so each flag of the diff has a known cause. At 5, 6
// the tile is the same, the altitude goes from 12 to 40 and a second item appears; at 7, 7 the
// tile and the altitude change but no item does.
TEST(ViewerWorld, ReadsEveryLayerOfACompiledWorld) {
  TempDir dir;
  const std::vector<PlacedItem> items = {{5, 6, {0x0E00, 9, 0}}, {5, 6, {0x0E10, 30, 2}}};
  write_world(dir / "old", {{5, 6, kDeepSea, 12}}, {items[0]});
  write_world(dir / "new", {{5, 6, kDeepSea, 40}, {7, 7, 0x4000, 3}}, items);
  const auto view = load_view_world(dir / "new", dir / "old");
  EXPECT_EQ(view->tile(0, 0), kDeepSea);
  EXPECT_EQ(view->altitude(0, 0), -5);
  EXPECT_EQ(view->colour(0, 0), kDeepSeaColour);
  EXPECT_EQ(view->altitude(5, 6), 40);
  EXPECT_EQ(view->tile(7, 7), 0x4000);
  EXPECT_TRUE(view->has_painted && view->has_items && view->has_diff);

  // The painted picture, the items and the diff are filled in behind this future; reading them
  // earlier would race with the loading.
  view->rest.wait();
  ASSERT_TRUE(view->painted);
  EXPECT_EQ(view->painted_colour(2, 3), 0x4A90D0u);
  EXPECT_EQ(view->group_of(view->painted_colour(0, 0)), 20);  // meadow grass
  EXPECT_EQ(view->item_count(5, 6), 2);
  EXPECT_EQ(view->item_count(5, 7), 0);
  ASSERT_TRUE(view->diff);
  EXPECT_EQ(view->diff->flags(5, 6), WorldDiff::kAltitude | WorldDiff::kItems);
  EXPECT_EQ(view->diff->flags(7, 7), WorldDiff::kTile | WorldDiff::kAltitude);
  EXPECT_EQ(view->diff->flags(0, 0), 0);
  // Counts cells whose tile differs, here only 7, 7; the altitude change at 5, 6 is not among
  // them.
  EXPECT_EQ(view->diff->tiles, 1);
  // check ran on the same folder: the small bitmaps are its business.
  EXPECT_FALSE(view->findings.get().empty());
  // The lone river pixel is a one-pixel error; the viewer knows its place.
  EXPECT_EQ(view->one_pixel_errors, 1);
  EXPECT_EQ(view->one_pixel_places, (std::vector<std::pair<int, int>>{{2, 3}}));
  // The older world, for the swipe.
  ASSERT_TRUE(view->before);
  // The altitude of the old folder, not the 40 of the new one.
  EXPECT_EQ(view->before->altitude(5, 6), 12);
  EXPECT_EQ(view->before->tile(7, 7), kDeepSea);

  // The names the example's tables give.
  const WorldNames& names = view->names;
  const auto is = [](const std::string* name, const char* want) { return name && *name == want; };
  EXPECT_TRUE(is(names.group_name(10), "Deep sea"));
  EXPECT_TRUE(is(names.tile_name(static_cast<std::uint16_t>(kDeepSea)), "Deep sea"));
  EXPECT_TRUE(is(names.item_name(0x0E01), "bush"));
  EXPECT_TRUE(is(names.item_name(0x0E03), "boulder of two tiles, east part at x+1"));
  EXPECT_TRUE(is(names.colour_name(0x48A038), "meadow grass"));
  EXPECT_EQ(names.item_name(0x0BAD), nullptr);
  // The sea gives the lowest altitude and the cell at 5, 6 the highest; the 3 at 7, 7 lies
  // between.
  EXPECT_EQ(view->min_altitude, -5);
  EXPECT_EQ(view->max_altitude, 40);
}

// The one-pixel errors are looked for in the picture the compile reads,
// karte.png where there is no karte.bmp.
TEST(ViewerWorld, FindsOnePixelErrorsInAPngPicture) {
  if (!common::png_supported()) GTEST_SKIP() << "no libpng in this build";
  TempDir dir;
  write_world(dir / "w", {}, {});
  std::vector<std::vector<std::uint32_t>> painted(8, std::vector<std::uint32_t>(8, 0x48A038));
  painted[5][4] = 0x4A90D0;
  // Without this the bitmap from write_world, with its own river pixel at 2, 3, would still be
  // there to be read.
  fs::remove(dir / "w" / "bmp" / "karte.bmp");
  // The temporary stream closes at the end of the statement, so the picture is complete on disk
  // before the load.
  std::ofstream(dir / "w" / "bmp" / "karte.png", std::ios::binary)
      << picture_saves::encode(painted, picture_saves::Save::png_rgb);
  const auto view = load_view_world(dir / "w");
  view->rest.wait();
  view->findings.wait();
  EXPECT_EQ(view->one_pixel_errors, 1);
  EXPECT_EQ(view->one_pixel_places, (std::vector<std::pair<int, int>>{{4, 5}}));
}

// Each case gets past the check before it: no map at all, a map of the wrong length, then a map of
// the right length with a comparison folder that does not exist. The message is looked for as a
// part of the error's text, which leaves room for a path around it.
TEST(ViewerWorld, AWorldThatCannotBeShownIsRefusedByName) {
  TempDir dir;
  terravel::testing::copy_example_world(dir / "w");
  struct Case {
    std::string map;  // "" for none
    std::string against;
    std::string message;
  } cases[] = {
      {"", "", "world.map: cannot be read"},
      {std::string(100, '\0'), "", "world.map: holds 100 bytes, not the 77070336 of a whole map"},
      {std::string(map_file_bytes(), '\0'), (dir / "nowhere").string(),
       "config.dat: cannot be read"},
  };
  for (const Case& c : cases) {
    // Clears the map of the previous case; removing a file that is not there is no error.
    fs::remove(dir / "w" / "world.map");
    if (!c.map.empty()) write_bytes(dir / "w" / "world.map", c.map);
    try {
      load_view_world(dir / "w", c.against);
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const WorldFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace terravel::viewer

namespace terravel::viewer {
namespace {

// 2304 / 256 gives 9 columns of tiles exactly, while 1600 / 256 is 6.25 and needs a seventh row.
// Tile 8, 6 therefore starts at cell 2048, 1536 and has 64 rows of map, pixels 0 to 63.
TEST(ViewerWorld, AnIslandIsShownAtItsOwnSize) {
  TempDir dir;
  const auto r = terravel::testing::run_terravel_with_args(
      dir.path(), {"new", "island", "--size", "2304", "1600"}, "", "");
  ASSERT_EQ(r.status, 0) << r.err;
  // Must come before the load, which checks the map's length against the current size.
  set_world_size({2304, 1600});
  const auto view = load_view_world(dir / "island", {});
  EXPECT_NE(world_json(*view).find("{\"width\": 2304, \"height\": 1600,"), std::string::npos);
  EXPECT_EQ(view->tile(2303, 1599), kDeepSea);
  // Tiles of 256 cells at zoom 0: 9 x 7, the last row of tiles a quarter inside the map.
  EXPECT_TRUE(tile_exists({Layer::world, 0, 8, 6}));
  // Column 9 would begin at cell 2304, one past the last.
  EXPECT_FALSE(tile_exists({Layer::world, 0, 9, 0}));
  EXPECT_FALSE(tile_exists({Layer::world, 0, 0, 7}));
  const Pixels edge = render_tile(*view, {Layer::world, 0, 8, 6});
  const auto alpha = [&](int x, int y) {
    return edge[(static_cast<std::size_t>(y) * kTileSize + static_cast<std::size_t>(x)) * 4 + 3];
  };
  EXPECT_EQ(alpha(0, 63), 255);  // cell (2048, 1599)
  EXPECT_EQ(alpha(0, 64), 0);    // past the bottom edge
  view->rest.wait();  // the layers and the check read on other threads, at the island's size
  view->findings.wait();
  // Only after both waits, as threads still reading would see the size change under them; the
  // other tests count on the default.
  set_world_size({});
}

}  // namespace
}  // namespace terravel::viewer
