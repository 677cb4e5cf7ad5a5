// Worlds of other sizes than the default: compiled, extracted and compared
// with the same picture in a default-size world.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/world/world_settings.h"
#include "core/world.h"
#include "extract/world_files.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;

// Runs the program on worlds smaller than the default and checks that file lengths, bitmaps,
// messages and cell contents follow the chosen size. The worlds are painted by worldgen, compiled
// by run_terravel_with_args, and read back here by code that works out the byte offsets itself.
// One test compares a small world cell by cell with a default world showing the same picture;
// another takes an island through edits, comparisons and a change of size. read_contents changes
// the process-wide world size for a moment and puts the default back.
constexpr std::uint32_t kSea = 0x14306E;
// Widens before the multiplications below, so products of cells and bytes are formed in size_t.
// The value must not be negative, or it would wrap to a huge index.
std::size_t u(int v) { return static_cast<std::size_t>(v); }
// The grey that fills the altitude picture wherever the colour picture is set to kSea.
constexpr std::uint32_t kFlat = 0x808080;

// A world of the example tables painted by worldgen at `w` x `h`.
void make_painted_world(const fs::path& dir, int w, int h) {
  // The quotes around the folder keep a path with spaces as one argument. A failed ASSERT leaves
  // just this helper, and the test goes on to its next step.
  testing::copy_example_world(dir);
  ASSERT_EQ(testing::run_worldgen("--size " + std::to_string(w) + " " + std::to_string(h) + " '" +
                                  dir.string() + "'"),
            0);
}

// Copies the bytes because a header field at offset 2, 18 or 22 need not be aligned for a 32-bit
// read. The bytes are taken in the machine's own order, so the result is right on a little-endian
// machine.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// pixels[y][x] of a 24-bit bottom-up bitmap without row padding.
std::vector<std::vector<std::uint32_t>> read_bmp24(const fs::path& file) {
  const std::vector<std::uint8_t> b = testing::read_bytes(file);
  // The bitmap header holds the width at byte 18 and the height at byte 22.
  const auto w = static_cast<int>(le32(b, 18)), h = static_cast<int>(le32(b, 22));
  std::vector<std::vector<std::uint32_t>> pixels(u(h), std::vector<std::uint32_t>(u(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The rows are stored from the bottom up after 54 header bytes. In a 512 x 384 picture,
      // pixel (0,0) is in the last stored row, at 54 + 383 * 512 * 3 = 588342. Leaving out the row
      // padding is right while 3 * w is a multiple of 4, as it is for widths in steps of 8.
      const std::size_t at = 54 + (u(h - 1 - y) * u(w) + u(x)) * 3;
      pixels[u(y)][u(x)] = b[at] | static_cast<std::uint32_t>(b[at + 1]) << 8 |
                           static_cast<std::uint32_t>(b[at + 2]) << 16;
    }
  return pixels;
}

void expect_bitmap_of_size(const fs::path& file, int w, int h) {
  const std::vector<std::uint8_t> b = testing::read_bytes(file);
  // Asserted first, since the header reads below need the bytes to be there. For 2304 x 1600 the
  // length is 54 + 11059200 = 11059254.
  ASSERT_EQ(b.size(), 54 + 3 * u(w) * u(h)) << file;
  EXPECT_EQ(le32(b, 2), b.size()) << file;
  EXPECT_EQ(le32(b, 18), static_cast<std::uint32_t>(w)) << file;
  EXPECT_EQ(le32(b, 22), static_cast<std::uint32_t>(h)) << file;
}

TEST(WorldSize, SmallWorldsCompileInEveryStaticsModeAndExtractToTheirSize) {
  struct Case {
    int w, h;
    bool in_settings;  // the size from the settings file, else from --size
  };
  for (const Case& c : {Case{1024, 1024, true}, Case{2304, 1600, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TempDir dir;
    make_painted_world(dir.path(), c.w, c.h);
    const std::vector<std::string> size = {"--size", std::to_string(c.w), std::to_string(c.h)};
    if (c.in_settings)
      dir.write(kWorldSettingsFile, "settings-version 1\nsize " + std::to_string(c.w) + " " +
                                        std::to_string(c.h) + "\n");
    // 1024 x 1024 gives 128 * 128 = 16384 blocks, 2304 x 1600 gives 288 * 200 = 57600.
    const std::size_t blocks = u(c.w / 8) * u(c.h / 8);
    for (const char* draws : {"sequential", "local"})
      for (const char* statics : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string(draws) + ", statics " + statics);
        // The bitmaps of the round before have the same size and would pass the checks even if
        // this run wrote none.
        fs::remove_all(dir / "bmp/karte_xxl.bmp");
        fs::remove_all(dir / "bmp/mapz_xxl.bmp");
        std::vector<std::string> args = {"compile", "--draws", draws, "--statics", statics};
        if (!c.in_settings) args.insert(args.end(), size.begin(), size.end());
        // Three commands in one call: the extractions must work with the size the compile before
        // them used.
        args.insert(args.end(), {"extract-karte", "extract-mapz"});
        const RunResult r = testing::run_terravel_with_args(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        // A block takes 196 bytes: 4 of header and 64 cells of 3.
        EXPECT_EQ(fs::file_size(dir / "world.map"), blocks * 196);
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses. For mode 3 the status, the map and the bitmaps are checked, but no statics
        // file.
        if (statics == std::string("1")) {
          EXPECT_EQ(fs::file_size(dir / "statics.idx"), blocks * 12);
          EXPECT_GT(fs::file_size(dir / "statics.dat"), 0u);
        }
        if (statics == std::string("2")) {
          EXPECT_GT(fs::file_size(dir / "statics.wsc"), 0u);
        }
        expect_bitmap_of_size(dir / "bmp/karte_xxl.bmp", c.w, c.h);
        expect_bitmap_of_size(dir / "bmp/mapz_xxl.bmp", c.w, c.h);
      }
    // An extraction on its own: the size from the settings, from --size, or
    // (1024 x 1024 is the square of its length) from the map file.
    fs::remove_all(dir / "bmp/mapz_xxl.bmp");
    std::vector<std::string> args = {"extract-mapz"};
    if (!c.in_settings) args.insert(args.end(), size.begin(), size.end());
    RunResult r = testing::run_terravel_with_args(dir.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_bitmap_of_size(dir / "bmp/mapz_xxl.bmp", c.w, c.h);
    if (c.in_settings) {
      // With the settings file gone nothing but the map's length tells the size: 3211264 / 196 =
      // 16384 blocks, the square of 128.
      fs::remove(dir / kWorldSettingsFile);
      fs::remove_all(dir / "bmp/mapz_xxl.bmp");
      r = testing::run_terravel_with_args(dir.path(), {"extract-mapz"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find("world.map is the map file of a 1024 x 1024 world"), std::string::npos)
          << r.err;
      expect_bitmap_of_size(dir / "bmp/mapz_xxl.bmp", c.w, c.h);
    }
  }
}

// Tile, altitude and items of every cell of a map and statics files of the
// given size, x * h + y.
struct CellContents {
  // The tile and altitude of a cell share one number, so a single comparison covers both: tile
  // 0244 at altitude -7 is 0244F9.
  std::vector<std::uint32_t> ground;  // tile << 8 | altitude byte
  std::vector<std::vector<StaticItem>> items;
};

// The statics reader is called while the given size is set, so the size must match the files in
// the folder. The order matters: set the size, read, then go back to the default.
CellContents read_contents(const fs::path& dir, WorldSize size) {
  set_world_size(size);
  CellContents c;
  const std::size_t cells = u(size.width) * u(size.height);
  c.ground.resize(cells);
  c.items.resize(cells);
  const std::vector<std::uint8_t> map = testing::read_bytes(dir / "world.map");
  for (int x = 0; x < size.width; ++x)
    for (int y = 0; y < size.height; ++y) {
      const std::size_t block = u(x / 8) * u(size.height / 8) + u(y / 8);
      // Within a block the cells run row by row, while the blocks run down the columns. In a world
      // of height 384, cell (100,200) is in block 12 * 48 + 25 = 601, cell 4, so it starts at 601
      // * 196 + 4 + 12 = 117812.
      const std::size_t at = block * 196 + 4 + u((y % 8) * 8 + x % 8) * 3;
      c.ground[u(x) * u(size.height) + u(y)] =
          static_cast<std::uint32_t>(map[at] | map[at + 1] << 8) << 8 | map[at + 2];
    }
  const WorldItems items = read_statics_files(dir / "statics.idx", dir / "statics.dat");
  for (const PlacedItem& p : items.items)
    c.items[u(p.x) * u(size.height) + u(p.y)].push_back(p.item);
  // The size is shared by the whole process; left as it was set, it would change the results of
  // later reads and tests.
  set_world_size(WorldSize{});
  return c;
}

TEST(WorldSize, ASmallWorldIsTheCornerOfADefaultWorldAwayFromItsFarEdges) {
  // The far edges of the small world are open sea in the large one, so the last kReach cells on
  // those sides are not compared.
  constexpr int kW = 512, kH = 384, kSeaBorder = 64, kReach = 32;
  TempDir small, large;
  make_painted_world(small.path(), kW, kH);
  testing::copy_example_world(large.path());
  auto karte = read_bmp24(small / "bmp/karte.bmp");
  auto mapz = read_bmp24(small / "bmp/mapz.bmp");
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (x < kSeaBorder || y < kSeaBorder || x >= kW - kSeaBorder || y >= kH - kSeaBorder) {
        // A border of sea on all four sides lets the picture run into the surrounding sea of the
        // large world without a step, in colour and in altitude.
        karte[u(y)][u(x)] = kSea;
        mapz[u(y)][u(x)] = kFlat;
      }
  testing::write_bmp24(small / "bmp/karte.bmp", karte);
  testing::write_bmp24(small / "bmp/mapz.bmp", mapz);
  {
    std::vector<std::vector<std::uint32_t>> big(kMapHeight,
                                                std::vector<std::uint32_t>(kMapWidth, kSea));
    for (int y = 0; y < kH; ++y)
      std::copy(karte[u(y)].begin(), karte[u(y)].end(), big[u(y)].begin());
    testing::write_bmp24(large / "bmp/karte.bmp", big);
    // The same large buffer is filled again for the altitudes, after the colour picture has been
    // written.
    for (auto& row : big) std::fill(row.begin(), row.end(), kFlat);
    for (int y = 0; y < kH; ++y) std::copy(mapz[u(y)].begin(), mapz[u(y)].end(), big[u(y)].begin());
    testing::write_bmp24(large / "bmp/mapz.bmp", big);
  }
  // Both compiles get the same seed. With local draws a cell's result is expected not to depend on
  // how many cells the world has.
  const std::vector<std::string> compile = {"compile", "--draws", "local", "--seed", "4242"};
  std::vector<std::string> sized = compile;
  sized.insert(sized.end(), {"--size", std::to_string(kW), std::to_string(kH)});
  RunResult r = testing::run_terravel_with_args(small.path(), sized);
  ASSERT_EQ(r.status, 0) << r.err;
  r = testing::run_terravel_with_args(large.path(), compile);
  ASSERT_EQ(r.status, 0) << r.err;

  const CellContents a = read_contents(small.path(), {kW, kH});
  const CellContents b = read_contents(large.path(), WorldSize{});
  int compared = 0, with_items = 0;
  for (int x = 0; x < kW - kReach; ++x)
    for (int y = 0; y < kH - kReach; ++y) {
      // Each index uses the height of its own world: cell (1,0) is entry 384 in the small one and
      // 4096 in the large one.
      const std::size_t i = u(x) * kH + u(y), j = u(x) * kMapHeight + u(y);
      ASSERT_EQ(a.ground[i], b.ground[j]) << "cell " << x << ", " << y;
      // The counts must agree before the loop below reads both item lists by the same index.
      // ASSERT also stops at the first cell that differs instead of reporting thousands.
      ASSERT_EQ(a.items[i].size(), b.items[j].size()) << "cell " << x << ", " << y;
      for (std::size_t k = 0; k < a.items[i].size(); ++k) {
        EXPECT_EQ(a.items[i][k].tile, b.items[j][k].tile);
        EXPECT_EQ(a.items[i][k].z, b.items[j][k].z);
        EXPECT_EQ(a.items[i][k].hue, b.items[j][k].hue);
      }
      with_items += !a.items[i].empty();
      ++compared;
    }
  // Without this an all-sea picture would pass with no items compared.
  EXPECT_GT(with_items, 100);  // the picture has land with items, not only sea
  EXPECT_EQ(compared, (kW - kReach) * (kH - kReach));
}

TEST(WorldSize, SizesAWorldCannotHaveAreRefusedInOneLine) {
  TempDir dir;
  testing::copy_example_world(dir.path());
  // These fail in different ways: no multiple of 8, zero, negative, above the upper limit although
  // a multiple of 8, and not a number.
  const std::vector<std::vector<std::string>> bad = {
      {"1000", "7"}, {"0", "0"}, {"-8", "8"}, {"32768", "8"}, {"8", "40000"}, {"8", "eight"}};
  for (const auto& size : bad) {
    SCOPED_TRACE(size[0] + " " + size[1]);
    for (const char* command : {"compile", "extract-karte"}) {
      const RunResult r =
          testing::run_terravel_with_args(dir.path(), {command, "--size", size[0], size[1]});
      EXPECT_EQ(r.status, 2) << r.err;  // a usage error
      EXPECT_NE(r.err.find("size " + size[0] + " " + size[1] + ": the width and the height must"),
                std::string::npos)
          << r.err;
      // One newline means one line: the message must not be followed by a usage text or a second
      // error.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  RunResult r = testing::run_terravel_with_args(dir.path(), {"new", "w", "--size", "12", "8"});
  EXPECT_EQ(r.status, 2) << r.err;  // a usage error
  // The size has to be checked before the folder is made, so a refused command leaves nothing
  // behind.
  EXPECT_FALSE(fs::exists(dir / "w"));
  // 4100 / 8 = 512.5, so this height fits no whole number of blocks. The message names the line of
  // the settings file instead of the flag.
  dir.write(kWorldSettingsFile, "settings-version 1\nsize 6144 4100\n");
  r = testing::run_terravel_with_args(dir.path(), {"compile"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("terravel-settings.txt:2: size 6144 4100: the width and the height must"),
            std::string::npos)
      << r.err;
  // The size is refused before any output is written.
  EXPECT_FALSE(fs::exists(dir / "world.map"));
}

}  // namespace
}  // namespace terravel

namespace terravel {
namespace {

TEST(WorldSize, TheCommandsFollowAnIslandsSize) {
  constexpr int kW = 2304, kH = 1600;
  TempDir dir;
  const fs::path world = dir / "island", copy = dir / "copy", before = dir / "before";
  make_painted_world(world, kW, kH);
  std::ofstream(world / kWorldSettingsFile)
      << "settings-version 1\nsize 2304 1600\ndraws local\nseed 31337\n";
  RunResult r = testing::run_terravel_with_args(world, {"compile", "--incremental"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The copy is taken before the edit; the comparison further down needs the world as it was then.
  fs::copy(world, before, fs::copy_options::recursive);

  // An edit: a patch of sea in the middle of the island's bitmap.
  auto karte = read_bmp24(world / "bmp/karte.bmp");
  // A patch of 40 x 40 pixels, columns 1100 to 1139 and rows 800 to 839; the cell explained below
  // lies inside it.
  for (int y = 800; y < 840; ++y)
    for (int x = 1100; x < 1140; ++x) karte[u(y)][u(x)] = kSea;
  testing::write_bmp24(world / "bmp/karte.bmp", karte);
  r = testing::run_terravel_with_args(world, {"compile", "--incremental"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A full compile would give the right files too, so the message is checked to be sure that the
  // incremental path was taken.
  EXPECT_EQ(r.err.find("a full compile"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bmp/karte.bmp"), std::string::npos) << r.err;
  fs::copy(world, copy, fs::copy_options::recursive);
  // The edited world is compiled in full in a copy, and the incremental result must equal it byte
  // by byte.
  r = testing::run_terravel_with_args(copy, {"compile"});  // in full, with the settings
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"world.map", "statics.idx", "statics.dat"})
    EXPECT_EQ(testing::read_bytes(world / f), testing::read_bytes(copy / f)) << f;

  r = testing::run_terravel_with_args(dir.path(), {"diff", "island", "copy"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = testing::run_terravel_with_args(dir.path(), {"diff", "before", "island"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(" of 57600"), std::string::npos) << r.out;  // 288 x 200 blocks

  r = testing::run_terravel_with_args(world, {"explain", "1120", "820"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 1120 / 8 = 140 and 820 / 8 = 102, and a column has 200 blocks: 140 * 200 + 102 = 28102. With
  // the default 512 blocks to a column the number would differ.
  EXPECT_NE(r.out.find("cell (1120, 820), block 28102 (140, 102)"), std::string::npos) << r.out;
  // The first column past the edge; it would lie inside a default-size world.
  r = testing::run_terravel_with_args(world, {"explain", "2304", "0"});
  EXPECT_NE(r.err.find("lies outside the map (0..2303, 0..1599)"), std::string::npos) << r.err;

  // Nothing was edited since the incremental compile, so watch must find the recorded state up to
  // date.
  r = testing::run_terravel_with_args(world, {"watch", "--once", "--no-extract"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("unchanged"), std::string::npos) << r.out;

  // Another size in the settings: a full compile, which the state then records.
  std::ofstream(world / kWorldSettingsFile)
      << "settings-version 1\nsize 2304 1608\ndraws local\nseed 31337\n";
  r = testing::run_terravel_with_args(world, {"compile", "--incremental"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("size 2304 x 1608 where the world was made with 2304 x 1600"),
            std::string::npos)
      << r.err;
  // Eight more rows are one more block in each column: 288 * 201 * 196 = 11346048 bytes.
  EXPECT_EQ(fs::file_size(world / "world.map"), std::uintmax_t{288} * 201 * 196);
  // The newline on both sides makes this match a whole line of the state file. If the old size
  // stayed there, the next incremental compile would see a change of size again.
  EXPECT_NE(testing::read_text(world / ".terravel-made").find("\nsize 2304 1608\n"),
            std::string::npos);
}

}  // namespace
}  // namespace terravel
