/*
 * Drives the colour and altitude extraction jobs over small world folders on disk and checks the
 * console text, the grids and the bitmap bytes that come out. A WorldFolder is built first, and
 * its map length decides which of the special cells exist; a test then either enters the folder
 * and calls the jobs in its own process, or starts the program on it with scripted keys. In
 * process, both jobs share one World and one token table: the colour job fills the table and the
 * altitude job reads the map through it, so their order decides what karte holds afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/cli/menu.h"
#include "app/world/jobs.h"
#include "core/errors.h"
#include "core/progress.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

// Colours are 0xRRGGBB here, while pixel() returns blue first: 0xD0C080 is expected as {0x80,
// 0xC0, 0xD0}.
constexpr std::int32_t kSand = 0xD0C080;
constexpr std::int32_t kWater = 0x0000C0;

// A path the program makes, as its console lines show it: with the system's
// separator (a backslash on Windows).
const std::string kKarteXxl = std::filesystem::path("bmp/karte_xxl.bmp").make_preferred().string();
const std::string kMapzXxl = std::filesystem::path("bmp/mapz_xxl.bmp").make_preferred().string();

// The pixel bytes (blue, green, red) of cell (x, y) in an extracted bitmap.
std::array<int, 3> pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
  // Rows are stored bottom up after a 54-byte header, so (0, 4095) starts at byte 54 and (0, 0) in
  // the last row. No row padding is added because 6144 * 3 = 18432 is already a multiple of 4. A
  // file that is too short makes at() throw.
  const std::size_t at = 54 + std::size_t(kMapHeight - 1 - y) * kMapWidth * 3 + std::size_t(x) * 3;
  return {bmp.at(at), bmp.at(at + 1), bmp.at(at + 2)};
}

// A world folder: sand (group 5: tiles 0 and 3) and a water coast pair (group
// 10: tile 4), and a map file of `map_bytes` bytes of sand at altitude 0 with
// the cells below.
struct WorldFolder {
  TempDir dir;

  explicit WorldFolder(std::size_t map_bytes) {
    dir.write("config.dat", "Test world\nworld.map\nstatics.dat\nstatics.idx\n");
    dir.write("scripts/color_area.txt", "D0C080 5 0 3 sand\n");
    dir.write("scripts/color_coast.txt", "0000C0 10 -5 -5 water\n80FFFF 11 -2 0 shore\n");
    dir.write("scripts/color_mntn.txt", "");
    // The group number ties a tile to its colour: "5 2 0 3" gives group 5 two tiles, 0 and 3, and
    // color_area.txt gives group 5 the colour D0C080, so tile 3 comes out as sand.
    dir.write("scripts/texture_area.txt", "\nSand\n5 2 0 3\nWater\n10 1 4\n");
    dir.write("scripts/texture_smooth.txt", "");
    std::filesystem::create_directories(dir / "bmp");
    std::string map(map_bytes, '\0');
    // Drops a cell whose three-byte record would end past the map, which lets the same list of
    // cells serve full, short and empty files.
    auto put = [&](int x, int y, int tile, int z) {
      if (map_record_offset(x, y) + 3 <= map.size()) testing::put_map_cell(map, x, y, tile, z);
    };
    for (int y = 16; y < 24; ++y)
      for (int x = 8; x < 16; ++x) put(x, y, 3, 10);  // block (1, 2)
    // The altitude byte is signed: 0xFF is -1, and 0xFB below is -5.
    put(100, 200, 0x4000, 0xFF);
    put(300, 300, 4, 0);     // water
    put(300, 302, 9, 0);     // no table names tile 9: mended to water
    put(300, 310, 9, 0xFB);  // too far from the water
    put(6143, 4095, 9, 0x7F);
    dir.write("world.map", map);
  }
};

// Printed before the map is opened, so the test with no map file expects these lines too. A change
// to the order in which the tables are read has to be made here as well.
const std::string kColourJobLines = std::string(kSeparator) +
                                    "SYS|Clear Array...\n"
                                    "SYS|Read config.dat...\n"
                                    "SYS|Read Color Data...\n"
                                    "SYS|Reading color_area.txt...\n"
                                    "SYS|Reading color_coast.txt...\n"
                                    "SYS|Reading color_mntn.txt...\n"
                                    "SYS|Create Tokentable...\n"
                                    "SYS|Reading texture_area.txt...\n"
                                    "SYS|Reading texture_smooth.txt...\n";

TEST(ExtractionJobs, ColourThenAltitudeJobWriteBothBitmaps) {
  WorldFolder folder(map_file_bytes());
  // Declared after the folder and so destroyed before it; the jobs and the checks use paths
  // relative to this directory.
  testing::ScopedCwd cwd(folder.dir.path());
  auto world = testing::make_world();
  ColourTokens tokens;
  reset_trouble();

  ::testing::internal::CaptureStdout();
  run_colour_extraction_job(*world, tokens);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kColourJobLines +
                                                          "SYS|Read world.map and create Array...\n"
                                                          "SYS|Compensate Coasts...\n" +
                                                          kSeparator + "Write\n\t" + kKarteXxl +
                                                          "...\n"
                                                          "Done.\n");
  const auto colours = testing::read_bytes("bmp/karte_xxl.bmp");
  // The size must stop the test when it is wrong, since the pixel checks index up to the map's
  // last cell.
  ASSERT_EQ(colours.size(), bitmap_file_bytes());
  using P = std::array<int, 3>;
  EXPECT_EQ(pixel(colours, 8, 16), (P{0x80, 0xC0, 0xD0}));  // tile 3: sand
  EXPECT_EQ(pixel(colours, 15, 23), (P{0x80, 0xC0, 0xD0}));
  EXPECT_EQ(pixel(colours, 0, 0), (P{0x80, 0xC0, 0xD0}));      // tile 0: sand
  // With no table entry the tile number itself serves as the colour: 0x004000 is green 0x40.
  EXPECT_EQ(pixel(colours, 100, 200), (P{0x00, 0x40, 0x00}));  // tile 0x4000 as it is
  EXPECT_EQ(pixel(colours, 300, 300), (P{0xC0, 0x00, 0x00}));
  EXPECT_EQ(pixel(colours, 300, 302), (P{0xC0, 0x00, 0x00}));  // mended
  EXPECT_EQ(pixel(colours, 300, 310), (P{0x00, 0xFF, 0xE6}));  // undecided
  EXPECT_EQ(pixel(colours, 6143, 4095), (P{0x00, 0xFF, 0xE6}));

  ::testing::internal::CaptureStdout();
  run_altitude_extraction_job(*world, tokens);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(kSeparator) +
                "SYS|Read config.dat...\n"
                "SYS|Read world.map and create Array...\n" +
                kSeparator + "\t" + kMapzXxl +
                "...\n"
                "Done\n");
  const auto heights = testing::read_bytes("bmp/mapz_xxl.bmp");
  ASSERT_EQ(heights.size(), bitmap_file_bytes());
  EXPECT_EQ(pixel(heights, 8, 16), (P{0x8A, 0x8A, 0x8A}));
  EXPECT_EQ(pixel(heights, 0, 0), (P{0x80, 0x80, 0x80}));
  // Grey is altitude + 128, but below zero green and red are one higher than blue: -1 gives 0x7F,
  // 0x80, 0x80, while 10 gives 0x8A three times.
  EXPECT_EQ(pixel(heights, 100, 200), (P{0x7F, 0x80, 0x80}));  // altitude -1
  EXPECT_EQ(pixel(heights, 300, 310), (P{0x7B, 0x7C, 0x7C}));  // altitude -5
  EXPECT_EQ(pixel(heights, 6143, 4095), (P{0xFF, 0xFF, 0xFF}));
  // The altitude job read the map through the colour job's token table, unmended.
  EXPECT_EQ(world->karte.at(8, 16), kSand);
  EXPECT_EQ(world->karte.at(300, 302), undecided_colour);
  EXPECT_EQ(world->karte.at(300, 300), kWater);
  EXPECT_FALSE(had_trouble());
}

TEST(ExtractionJobs, AnAltitudeJobAloneReadsTilesThroughAnEmptyTable) {
  // Blocks are stored column by column, so two columns of blocks cover x below 16: cell (8, 16) is
  // in the file and (100, 200) is not.
  WorldFolder folder(kMapBlockBytes * static_cast<std::size_t>(blocks_y()) * 2);
  testing::ScopedCwd cwd(folder.dir.path());
  auto world = testing::make_world();
  ColourTokens tokens;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run_altitude_extraction_job(*world, tokens);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("world.map is shorter than a full map"),
            std::string::npos);
  EXPECT_EQ(world->karte.at(8, 16), 0);
  // The altitude comes straight from the map record, so the empty token table that leaves karte at
  // 0 does not affect it.
  EXPECT_EQ(world->z.at(8, 16), 10);
  EXPECT_EQ(world->karte.at(100, 200), 0);  // past the end of the short file
  EXPECT_EQ(testing::read_bytes("bmp/mapz_xxl.bmp").size(), bitmap_file_bytes());
  EXPECT_FALSE(std::filesystem::exists("bmp/karte_xxl.bmp"));
}

TEST(ExtractionJobs, AMissingMapFileSkipsEachJobAndMarksTheRun) {
  WorldFolder folder(0);
  // The constructor has written an empty world.map; it must go, as an empty file would still open.
  std::filesystem::remove(folder.dir / "world.map");
  testing::ScopedCwd cwd(folder.dir.path());
  auto world = testing::make_world();
  reset_trouble();
  MenuState menu;
  // The second and third ticks select the colour and the altitude job.
  menu.ticks = {' ', 'x', 'x', ' ', ' '};
  ::testing::internal::CaptureStdout();
  dispatch_jobs(*world, menu);
  // The error text ends without a newline, so the next job's separator follows it directly. That
  // second block also shows that one failed job does not stop the next.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            kColourJobLines + "\nError: Can't open world.map." + kSeparator +
                "SYS|Read config.dat...\n"
                "\nError: Can't open world.map.");
  EXPECT_TRUE(had_trouble());
  // The trouble mark outlives this test, so it is cleared for those that run after it.
  reset_trouble();
  EXPECT_FALSE(std::filesystem::exists("bmp/karte_xxl.bmp"));
  EXPECT_FALSE(std::filesystem::exists("bmp/mapz_xxl.bmp"));
}

TEST(ExtractionJobs, TheProgramRunsBothExtractionsFromTheMenu) {
  // Forty columns of blocks reach x = 319, enough for the water cells at x = 300 but not for the
  // one at x = 6143.
  WorldFolder folder(kMapBlockBytes * static_cast<std::size_t>(blocks_y()) * 40);
  // Down (224, 80) to row 2, tick it, down to row 3, tick it, Return.
  const testing::RunResult run = testing::run_terravel(folder.dir.path(), "\xE0P \xE0P \r");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string out = run.out;
  // The colour job ends with "Done." and the altitude job with "Done", so the full stop tells the
  // two endings apart.
  EXPECT_NE(out.find("\t" + kKarteXxl + "...\nDone.\n"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\t" + kMapzXxl + "...\nDone\n")) << out;
  const auto colours = testing::read_bytes(folder.dir / "bmp/karte_xxl.bmp");
  const auto heights = testing::read_bytes(folder.dir / "bmp/mapz_xxl.bmp");
  ASSERT_EQ(colours.size(), bitmap_file_bytes());
  ASSERT_EQ(heights.size(), bitmap_file_bytes());
  EXPECT_EQ(pixel(colours, 300, 302), (std::array<int, 3>{0xC0, 0x00, 0x00}));
  EXPECT_EQ(pixel(heights, 12, 20), (std::array<int, 3>{0x8A, 0x8A, 0x8A}));
  EXPECT_EQ(pixel(heights, 100, 200), (std::array<int, 3>{0x7F, 0x80, 0x80}));
}

TEST(ExtractionJobs, ACompileAndBothExtractionsInOneRunRoundTripTheAltitudes) {
  // Starts with an empty world.map: what the extractions read is the map that the compile job
  // writes in the same run.
  WorldFolder folder(0);
  const TempDir& dir = folder.dir;
  for (const char* t : {"items.txt", "ite_tex_coast.txt", "items_smooth.txt", "texture_cliff.txt"})
    dir.write(std::string("scripts/") + t, "");
  dir.write("addfiles/addfile.dat", "");
  // Sand on the left, water on the right; the altitude bitmap lifts the top rows.
  std::vector<std::vector<std::uint32_t>> karte(16, std::vector<std::uint32_t>(16, kWater));
  std::vector<std::vector<std::uint32_t>> mapz(16, std::vector<std::uint32_t>(16, 0x808080));
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 6; ++x) karte[y][x] = kSand;
  // 0x8A is 138, which stands for altitude 138 - 128 = 10; the 0x80 elsewhere is altitude 0.
  for (std::size_t x = 0; x < 16; ++x) mapz[0][x] = 0x8A8A8A;
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp", mapz);

  // Tick rows 1, 2 and 3, Return; then the compile job's answers (no statics,
  // no altitude bitmap of its own, the whole map, item factor 0).
  const testing::RunResult run = testing::run_terravel(dir.path(), " \xE0P \xE0P \r5\n0\n0\n0\n");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::size_t compiled = run.out.find("\tworld.map...\n");
  const std::size_t colours_done = run.out.find("\t" + kKarteXxl + "...\nDone.\n");
  ASSERT_NE(compiled, std::string::npos) << run.out;
  ASSERT_NE(colours_done, std::string::npos) << run.out;
  // Both extractions need the finished map, so the compile's output must come first.
  EXPECT_LT(compiled, colours_done);
  EXPECT_TRUE(run.out.ends_with("\t" + kMapzXxl + "...\nDone\n")) << run.out;

  const auto map = testing::read_bytes(dir / "world.map");
  const auto colours = testing::read_bytes(dir / "bmp/karte_xxl.bmp");
  const auto heights = testing::read_bytes(dir / "bmp/mapz_xxl.bmp");
  ASSERT_EQ(map.size(), map_file_bytes());
  ASSERT_EQ(colours.size(), bitmap_file_bytes());
  ASSERT_EQ(heights.size(), bitmap_file_bytes());
  int mismatches = 0;
  // Every cell is compared, but five failures end the scan: the break leaves only the inner loop,
  // and this condition then ends the outer one.
  for (int x = 0; x < kMapWidth && mismatches < 5; ++x) {
    for (int y = 0; y < kMapHeight; ++y) {
      // A record holds the tile in two bytes and then the signed altitude, hence the offset of 2.
      const auto z = static_cast<std::int8_t>(map[map_record_offset(x, y) + 2]);
      // Only blue is compared, because it equals altitude + 128 for negative values too: -5 gives
      // 123.
      if (pixel(heights, x, y)[0] != ((z + 128) & 0xFF)) {
        ADD_FAILURE() << "cell " << x << "," << y << ": altitude " << int(z) << ", blue "
                      << pixel(heights, x, y)[0];
        if (++mismatches == 5) break;
      }
    }
  }
  // Sand ends at x = 5 and water starts at x = 6, so both sampled cells lie a few columns away
  // from the coast.
  EXPECT_EQ(pixel(colours, 2, 8), (std::array<int, 3>{0x80, 0xC0, 0xD0}));   // sand
  EXPECT_EQ(pixel(colours, 10, 8), (std::array<int, 3>{0xC0, 0x00, 0x00}));  // open water
}

}  // namespace
}  // namespace terravel
