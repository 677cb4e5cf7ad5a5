// Comparing two compiled worlds: the report names exactly the known differences, identical
// worlds give status 0, and the image marks the changed cells.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tools/diff.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::TempDir;

// Builds pairs of small variations on one world, runs the comparison on them and checks its
// counts, its changed area, its status and its image. The map_of and statics_of helpers make the
// bytes of a map and its statics, write_world lays them out as a folder, and folders and diff turn
// two such folders into a captured run. The two full maps are built once and shared by the tests,
// while each test writes its own temporary folder. kBlocks counts the 8 x 8 blocks of a
// default-size world, 768 * 512 = 393216, the total the report prints.
constexpr std::size_t kBlocks = std::size_t{kMapWidth / 8} * (kMapHeight / 8);

// A map of tile 0x0244 at altitude 0 everywhere, with the given cells.
struct CellValue {
  // z is signed here; the fixture uses both 7 and -7 as altitudes.
  int x, y, tile, z;
};
Bytes map_of(std::initializer_list<CellValue> cells) {
  // Bytes that put_map_cell does not write stay zero.
  std::string map(map_file_bytes(), '\0');
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) testing::put_map_cell(map, x, y, 0x0244, 0);
  // The given cells come after the fill, so they replace the default; if a cell were given twice,
  // the last one would stay.
  for (const CellValue& c : cells) testing::put_map_cell(map, c.x, c.y, c.tile, c.z);
  return Bytes(map.begin(), map.end());
}

// The statics files of the given items, written in the given order, block by block.
std::pair<Bytes, Bytes> statics_of(const std::vector<PlacedItem>& items) {
  Bytes idx, dat;
  // Appends the low n bytes of v, lowest byte first: 0x0244 with n = 2 becomes 44 02.
  auto put = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The blocks run down each column first: the item at (16,8) belongs to block 2 * 512 + 1 = 1025.
  // The whole item list is scanned again for each block, which suits a handful of items.
  // blocks_y() follows the current world size but kBlocks does not, so the two agree only at the
  // default size.
  for (std::size_t b = 0; b < kBlocks; ++b) {
    const std::size_t start = dat.size();
    for (const PlacedItem& p : items) {
      if (static_cast<std::size_t>(p.x / 8) * static_cast<std::size_t>(blocks_y()) +
              static_cast<std::size_t>(p.y / 8) !=
          b)
        continue;
      // One item takes 7 bytes: tile 2, x in the block 1, y in the block 1, altitude 1, hue 2. An
      // altitude of -2 is stored as FE.
      put(dat, static_cast<std::uint32_t>(p.item.tile), 2);
      dat.push_back(static_cast<std::uint8_t>(p.x % 8));
      dat.push_back(static_cast<std::uint8_t>(p.y % 8));
      dat.push_back(static_cast<std::uint8_t>(p.item.z));
      put(dat, static_cast<std::uint32_t>(p.item.hue), 2);
    }
    // The length is what this block added to the data. For old_items_, block 512 holds the four
    // items of (8,0) and (9,0), 28 bytes from offset 0.
    const auto len = static_cast<std::uint32_t>(dat.size() - start);
    put(idx, static_cast<std::uint32_t>(start), 4);
    // A block without items is marked by the length 0xFFFFFFFF instead of 0. The third word
    // repeats the second, so each record has 12 bytes and the index 393216 * 12 = 4718592.
    put(idx, len ? len : 0xFFFFFFFFu, 4);
    put(idx, len ? len : 0xFFFFFFFFu, 4);
  }
  return {idx, dat};
}

// The missing parent folders are made first, so a test can name a new world folder directly. A
// failed ASSERT leaves just this helper; the calling test goes on with a recorded failure.
void write_file(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::FILE* f = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // An empty vector may have a null data(), so nothing is passed to fwrite for it; the file is
  // still made, with length 0.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A world folder: config.dat, the map file and the statics files.
void write_world(const fs::path& dir, const Bytes& map, const std::vector<PlacedItem>& items) {
  // This empty write is here to make the folder; without it the fopen below would fail for a new
  // world.
  write_file(dir / "config.dat", Bytes{});
  {
    std::FILE* f = std::fopen((dir / "config.dat").string().c_str(), "wb");
    // After the title come the map, the statics data and then the index. These names must match
    // the files written below, or the comparison would look for others.
    std::fputs("a world\nland.map\nitems.dat\nitems.idx\n", f);
    std::fclose(f);
  }
  write_file(dir / "land.map", map);
  const auto [idx, dat] = statics_of(items);
  write_file(dir / "items.idx", idx);
  write_file(dir / "items.dat", dat);
}

// Prints into a temporary file and reads it back. The rewind is needed between writing and
// reading, and c is an int so that EOF stays distinct from the byte FF.
std::string report(const WorldDiff& d) {
  std::FILE* f = std::tmpfile();
  print_world_diff(d, f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

struct DiffRun {
  int status;
  std::string out, err;
};
// Runs the comparison inside this process with both streams captured. Both captures are ended
// before it returns, since gtest allows one capture per stream at a time and the next call starts
// new ones.
DiffRun diff(const DiffArguments& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = run_diff(args);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {status, out, ::testing::internal::GetCapturedStderr()};
}

// An empty image path asks for no image. The same helper also carries the paths of two map files,
// when the caller then sets folders to false.
DiffArguments folders(const fs::path& a, const fs::path& b, const fs::path& image = {}) {
  DiffArguments args;
  args.old_world = a;
  args.new_world = b;
  args.image = image;
  return args;
}

// Given as tile, altitude, hue. The tree and the bush stand at the same altitude, so swapping them
// changes nothing but their order in the file.
const StaticItem kTree{0x0E20, 3, 0}, kBush{0x0E01, 3, 0x455}, kRock{0x0E40, -2, 0};

class WorldDiffTest : public ::testing::Test {
 protected:
  // Built once for the suite because each map covers 6144 x 4096 cells. The tests share the two
  // maps and must not change them.
  static void SetUpTestSuite() {
    // Tiles: (0,0) and (13,21) 0244 -> 0300; (6143,4095) 0001 -> 0002. Altitude: (100,200).
    // Items: (9,0) swaps its two items, (16,8) gains one; (8,0) keeps the same two.
    old_map_ = new Bytes(map_of({{6143, 4095, 1, 0}, {100, 200, 0x0244, 7}}));
    new_map_ = new Bytes(map_of(
        {{0, 0, 0x0300, 0}, {13, 21, 0x0300, 0}, {6143, 4095, 2, 0}, {100, 200, 0x0244, -7}}));
  }
  static void TearDownTestSuite() {
    delete old_map_;
    delete new_map_;
  }
  static inline Bytes* old_map_ = nullptr;
  static inline Bytes* new_map_ = nullptr;
  // The order of the list is the order in the statics file, so the swap at (9,0) shows in the
  // written bytes although the cell holds the same two items.
  const std::vector<PlacedItem> old_items_{
      {8, 0, kTree}, {8, 0, kBush}, {9, 0, kTree}, {9, 0, kBush}};
  const std::vector<PlacedItem> new_items_{
      {8, 0, kTree}, {8, 0, kBush}, {9, 0, kBush}, {9, 0, kTree}, {16, 8, kRock}};
};

TEST_F(WorldDiffTest, ReportsExactlyTheKnownDifferences) {
  TempDir dir;
  write_world(dir / "old", *old_map_, old_items_);
  write_world(dir / "new", *new_map_, new_items_);
  const DiffRun r = diff(folders(dir / "old", dir / "new"));
  EXPECT_EQ(r.status, kDiffDiffers) << r.err;
  EXPECT_EQ(r.err, "");
  // The six changed cells lie in six different blocks. Cells (8,0) and (9,0) share one, but it
  // counts once and just (9,0) differs. The maximum of the area is one past the last changed cell:
  // 6143 + 1 = 6144 and 4095 + 1 = 4096.
  EXPECT_EQ(r.out,
            "Cells with another tile:     3\n"
            "Cells with another altitude: 1\n"
            "Cells with other items:      2\n"
            "Blocks affected:             6 of 393216\n"
            "Largest tile changes (old -> new: cells):\n"
            "  0244 -> 0300: 2\n"
            "  0001 -> 0002: 1\n"
            "Changed area (MINX MINY MAXX MAXY): 0 0 6144 4096\n");

  // The newer world's texture groups name the tiles, where they give a title.
  fs::create_directories(dir / "new/scripts");
  {
    std::ofstream groups(dir / "new/scripts/texture_area.txt");
    groups << "Salt flats\n5 1 0300\n6 1 0001\n";
  }
  // The title is looked up for the new tile: 0300 is listed under Salt flats, while 0002 is not
  // listed, so its line keeps the plain form.
  const DiffRun named = diff(folders(dir / "old", dir / "new"));
  EXPECT_NE(named.out.find("  0244 -> 0300 (Salt flats): 2\n  0001 -> 0002: 1\n"),
            std::string::npos)
      << named.out;
  DiffArguments json = folders(dir / "old", dir / "new");
  json.json = true;
  // JSON gives both sides a name field. 0244 is in no group and gives null, not an empty string.
  EXPECT_NE(diff(json).out.find("\"from_name\": null, \"to_name\": \"Salt flats\""),
            std::string::npos);

  // The same files named one by one; only the items of cell (16,8) and a local change.
  const WorldItems a = read_statics_files(dir / "old/items.idx", dir / "old/items.dat");
  const WorldItems b = read_statics_files(dir / "new/items.idx", dir / "new/items.dat");
  // The old map stands on both sides, so the tile and altitude counts must be 0 and whatever is
  // reported comes from the items.
  const WorldDiff d = compare_worlds(*old_map_, *old_map_, &a, &b);
  // The same two items in another order count as a change, because the order of a cell's items is
  // part of the comparison.
  EXPECT_EQ(d.flags(9, 0), WorldDiff::kItems);
  // This cell shares its block with (9,0), so the flag must be set by cell and not by block.
  EXPECT_EQ(d.flags(8, 0), 0);
  // The area spans (9,0) to (16,8), printed with the maximum one past the end: 17 and 9. With no
  // changed tile the list of tile changes is left out, heading included.
  EXPECT_EQ(report(d),
            "Cells with another tile:     0\n"
            "Cells with another altitude: 0\n"
            "Cells with other items:      2\n"
            "Blocks affected:             2 of 393216\n"
            "Changed area (MINX MINY MAXX MAXY): 9 0 17 9\n");
}

TEST_F(WorldDiffTest, IdenticalWorldsGiveStatusZeroAndErrorsStatusTwo) {
  TempDir dir;
  write_world(dir / "a", *old_map_, old_items_);
  write_world(dir / "b", *old_map_, old_items_);
  DiffRun r = diff(folders(dir / "a", dir / "b"));
  EXPECT_EQ(r.status, kDiffSame) << r.err;
  EXPECT_NE(r.out.find("The worlds are identical.\n"), std::string::npos) << r.out;

  // Named files without statics: the items are not compared.
  DiffArguments files = folders(dir / "a/land.map", dir / "b/land.map");
  files.folders = false;
  r = diff(files);
  // Leaving the items out does not change the status: equal maps still give kDiffSame, and the
  // report line says what was not compared.
  EXPECT_EQ(r.status, kDiffSame);
  EXPECT_NE(r.out.find("Cells with other items:      not compared\n"), std::string::npos);

  // Cut to a single record of 12 bytes, where 393216 blocks need 4718592.
  fs::resize_file(dir / "b/items.idx", 12);
  r = diff(folders(dir / "a", dir / "b"));
  EXPECT_EQ(r.status, kDiffError);
  EXPECT_NE(r.err.find("items.idx: 12 bytes, but a statics index holds exactly 4718592"),
            std::string::npos)
      << r.err;
  // On an error nothing of a report may reach standard output, so a script cannot take half a
  // result for a whole one.
  EXPECT_EQ(r.out, "");

  r = diff(folders(dir / "a", dir / "missing"));
  EXPECT_EQ(r.status, kDiffError);
  EXPECT_NE(r.err.find("config.dat: cannot be read"), std::string::npos) << r.err;

  // A world that lost its statics data, or holds a FIFO in its place (which must not block):
  // the items cannot be compared, so the worlds are not called identical.
  write_world(dir / "c", *old_map_, old_items_);
  fs::remove(dir / "c/items.dat");
  // Here a holds both statics files and c just the index. The maps are equal, so without this
  // error the run could end as identical.
  r = diff(folders(dir / "a", dir / "c"));
  EXPECT_EQ(r.status, kDiffError);
  EXPECT_NE(r.err.find("the items cannot be compared: " + (dir / "a").string() +
                       " holds statics files, " + (dir / "c").string() + " holds only " +
                       (dir / "c" / "items.idx").string()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
#ifndef _WIN32  // Windows has no FIFOs in folders
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a comparison
  // that simply opened the file would hang the test. The folders are given in the other order this
  // time, with the odd one first.
  ASSERT_EQ(::mkfifo((dir / "c/items.dat").c_str(), 0600), 0);
  r = diff(folders(dir / "c", dir / "a"));
  EXPECT_EQ(r.status, kDiffError);
  EXPECT_NE(r.err.find("items.dat, which is not a regular file"), std::string::npos) << r.err;
  fs::remove(dir / "c/items.dat");
#endif
  // With the statics gone from both folders there is nothing uneven left, so the run succeeds, but
  // with a sentence that claims equality for the maps alone.
  fs::remove(dir / "c/items.idx");
  fs::remove(dir / "a/items.idx");
  fs::remove(dir / "a/items.dat");
  r = diff(folders(dir / "a", dir / "c"));
  EXPECT_EQ(r.status, kDiffSame) << r.err;
  EXPECT_NE(r.out.find("The maps are identical; the items were not compared.\n"), std::string::npos)
      << r.out;
}

TEST_F(WorldDiffTest, TheImageMarksChangedCellsAndDimsTheRest) {
  TempDir dir;
  write_world(dir / "old", *old_map_, old_items_);
  write_world(dir / "new", *new_map_, new_items_);
  const DiffRun r = diff(folders(dir / "old", dir / "new", dir / "changes.bmp"));
  EXPECT_EQ(r.status, kDiffDiffers) << r.err;
  EXPECT_EQ(r.out.find("SYS|"), std::string::npos) << "progress stays off the report";
  const Bytes bmp = testing::read_bytes(dir / "changes.bmp");
  // The size must hold before pixel() is used, because the lambda indexes the bytes without a
  // check.
  ASSERT_EQ(bmp.size(), bitmap_file_bytes());
  auto pixel = [&](int x, int y) {
    const std::size_t at = bitmap_pixel_offset(x, y);
    // A bitmap stores blue, green, red, so the three bytes are joined into 0xRRGGBB: 00 FF FF in
    // the file reads as FFFF00, the yellow of a changed altitude.
    return bmp[at] | bmp[at + 1] << 8 | static_cast<std::uint32_t>(bmp[at + 2]) << 16;
  };
  EXPECT_EQ(pixel(13, 21), 0xFF0000u);    // tile
  EXPECT_EQ(pixel(100, 200), 0xFFFF00u);  // altitude
  EXPECT_EQ(pixel(16, 8), 0xFF00FFu);     // items
  // No colour tables in the new world: unchanged cells are their altitude's grey, dimmed.
  EXPECT_EQ(pixel(500, 500), 0x333333u);
}

}  // namespace
}  // namespace terravel

namespace terravel {
namespace {

// The command line: the report on standard output and the status 0, 1 or 2.
TEST_F(WorldDiffTest, TheCommandLineGivesTheStatusOfTheComparison) {
  TempDir dir;
  write_world(dir / "old", *old_map_, old_items_);
  write_world(dir / "same", *old_map_, old_items_);
  write_world(dir / "new", *new_map_, new_items_);
  auto r = testing::run_terravel_with_args(dir.path(), {"diff", "old", "same"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("The worlds are identical.\n"), std::string::npos) << r.out;
  // After -C old, the path . is the old world and ../new is found from there. --quiet empties the
  // output but must leave status 1, which is then the whole answer.
  r = testing::run_terravel_with_args(dir.path(), {"-C", "old", "diff", "--quiet", ".", "../new"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The statics files are given as index and data of the old world, then index and data of the new
  // one.
  r = testing::run_terravel_with_args(
      dir.path(), {"diff", "--map", "old/land.map", "new/land.map", "--statics", "old/items.idx",
                   "old/items.dat", "new/items.idx", "new/items.dat"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Cells with other items:      2\n"), std::string::npos) << r.out;
  // A missing file must give 2, so that a caller can tell a failed comparison from worlds that
  // differ.
  r = testing::run_terravel_with_args(dir.path(), {"diff", "--map", "old/land.map", "nothing.map"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nothing.map: cannot be read"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace terravel

namespace terravel {
namespace {

// diff --format json: the figures of the text report, one object; the image's
// loading lines stay off standard error unless --verbose.
TEST_F(WorldDiffTest, JsonHoldsTheFiguresOfTheTextReport) {
  TempDir dir;
  write_world(dir / "old", *old_map_, old_items_);
  write_world(dir / "new", *new_map_, new_items_);
  // An image is asked for as well, so the empty error text below also shows that making it adds no
  // lines there.
  DiffArguments args = folders(dir / "old", dir / "new", dir / "changes.bmp");
  args.json = true;
  const DiffRun r = diff(args);
  EXPECT_EQ(r.status, kDiffDiffers);
  EXPECT_EQ(r.err, "");
  // The figures match the text report of the same two worlds, and max_x and max_y are again one
  // past the last changed cell.
  EXPECT_EQ(r.out,
            "{\"tiles\": 3, \"altitudes\": 1, \"items\": 2, \"blocks\": 6, \"blocks_total\": "
            "393216,\n \"tile_changes\": [{\"from\": \"0244\", \"to\": \"0300\", \"cells\": 2, "
            "\"from_name\": null, \"to_name\": null}, {\"from\": \"0001\", \"to\": \"0002\", "
            "\"cells\": 1, \"from_name\": null, \"to_name\": null}],\n \"area\": {\"min_x\": 0, "
            "\"min_y\": 0, \"max_x\": 6144, \"max_y\": 4096}, \"identical\": false}\n");

  args.verbose = true;
  EXPECT_NE(diff(args).err.find("SYS|"), std::string::npos);

  // Null items on both sides mean that they are not compared. This must show as null and not as 0,
  // which would claim equal items; identical is still true, as the maps agree. The area is null
  // because no cell changed.
  WorldDiff same = compare_worlds(*old_map_, *old_map_, nullptr, nullptr);
  std::FILE* f = std::tmpfile();
  print_world_diff_json(same, f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  EXPECT_NE(text.find("\"items\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"area\": null, \"identical\": true}"), std::string::npos) << text;
}

}  // namespace
}  // namespace terravel
