// The program as a user runs it: keys and answers piped in, exit statuses,
// console lines and the files it leaves.
#include <gtest/gtest.h>

#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::run_terravel;
using testing::TempDir;

// Names of the empty files make_empty_world puts under scripts/. A run that reads a table stops
// when it is absent, as the test that removes texture_cliff.txt relies on.
const char* const kTables[] = {"items.txt",          "color_coast.txt",  "color_area.txt",
                               "color_mntn.txt",     "texture_area.txt", "ite_tex_coast.txt",
                               "texture_smooth.txt", "items_smooth.txt", "texture_cliff.txt"};

// A small world with empty rule tables and 16 x 16 bitmaps.
void make_empty_world(const TempDir& dir) {
  // The map path on the second line is relative, and the tests look for world.map in this folder,
  // so the program has to run with the folder as its working directory.
  dir.write("config.dat", "world\nworld.map\nstatics.dat\nstatics.idx\n");
  for (const char* t : kTables) dir.write(std::string("scripts/") + t, "");
  dir.write("addfiles/addfile.dat", "");
  std::vector<std::vector<std::uint32_t>> karte(16, std::vector<std::uint32_t>(16, 0x112233));
  std::vector<std::vector<std::uint32_t>> mapz(16, std::vector<std::uint32_t>(16, 0x808080));
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp", mapz);
}

TEST(Program, MenuKeysEndTheProcessWithTheirStatus) {
  TempDir dir;  // no config.dat: any job that ran would fail
  struct Case {
    // A std::string because F1 holds a NUL byte: the explicit length 3 keeps all of " \0;", where
    // a plain literal would end after the space. 0xE0 followed by P is one Down key, so three of
    // them move from row 1 to row 4.
    std::string keys;
    int status;
  } cases[] = {
      {"\r", 0},                        // Return at once: nothing runs
      {" \x1b", 1},                     // Esc, whatever is ticked
      {std::string(" \0;", 3), 0},      // F1 (0, 59) ends without running the ticked job
      {"\xe0P\xe0P\xe0P \xe0P \r", 0},  // rows 4 and 5 ticked: no job
  };
  for (const Case& c : cases) {
    const auto r = run_terravel(dir.path(), c.keys);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A job started by mistake would fail on the missing config.dat and print "Error", so this
    // catches it even where the status happens to match.
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-Mainmenu Terravel-"), std::string::npos);
  }
}

TEST(Program, AMissingConfigTakesTheErrorPathWithoutHanging) {
  TempDir dir;
  // Space ticks the job, Return starts it, and 1, 0, 0 answer the questions on statics, altitude
  // bitmap and rectangle. The item factor is asked only after config.dat has been read, so it
  // needs no answer here.
  const auto r = run_terravel(dir.path(), " \r1\n0\n0\n");
  // This is exit(-1) reduced to its low byte.
  EXPECT_EQ(r.status, 255);
  const std::string tail = "SYS|Load external Data...\n\nError: Can't open config.dat.";
  // Without this guard a shorter output would make the unsigned subtraction below wrap, and substr
  // would throw instead of reporting a failure.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(Program, AMissingRuleTableStopsBeforeAnythingIsWritten) {
  TempDir dir;
  make_empty_world(dir);
  std::filesystem::remove(dir / "scripts/texture_cliff.txt");
  auto r = run_terravel(dir.path(), " \r1\n0\n0\n5\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("\nError: Can't open texture_cliff.txt."), std::string::npos) << r.out;
  // The tables are read before the bitmaps, so a missing one ends the run before this stage is
  // announced.
  EXPECT_EQ(r.out.find("SYS|Load karte.bmp"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "world.map"));

  // Statics mode 3 does not read the cliff table.
  r = run_terravel(dir.path(), " \r3\n0\n0\n5\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Create Coast"), std::string::npos);
  // Mode 3 leaves the map alone even when it succeeds, so here the absent file goes with status 0.
  EXPECT_FALSE(std::filesystem::exists(dir / "world.map"));
}

TEST(Program, CompileWritesTheWholeMapAndRepeatsByteForByteUnderASeed) {
  TempDir dir;
  make_empty_world(dir);
  // The 7 counts as yes although the prompt names only 1: the mapz_xxl.bmp checked below is
  // written.
  const std::string input = " \r5\n7\n0\n100\n";  // no statics, altitude bitmap, whole map
  auto r = run_terravel(dir.path(), input, "4242");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string progress[] = {
      "Write Statics? (1=yes,2=WSC,3=Only Items)Write MapZ-BMP? (1=yes)Handle Custom Rect? "
      "(1=yes)---------------------------------------\n",
      "SYS|Clear Arrays...\n",
      "SYS|Load external Data...\nSYS|Read config.dat...\n",
      "SYS|Load karte.bmp and mapz.bmp...\n",
      "SYS|Convert...\n",
      "SYS|Create Coast and Crossings...\n",
      "SYS|Process MapZ...\n",
      "Factor for Itemprobabilities: SYS|Set Items...\n",
      "SYS|Load AddFile...\n",
      "\tworld.map...\n",
      // A path the program makes shows the system's separator.
      "\t" + std::filesystem::path("bmp/mapz_xxl.bmp").make_preferred().string() + "...\nDone\n",
  };
  // Each search starts where the last match ended, so the pieces must come in this order, while
  // other text may stand between them.
  std::size_t at = 0;
  for (const std::string& line : progress) {
    const std::size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
    at = found + line.size();
  }
  EXPECT_EQ(r.out.find("Write\t"), std::string::npos);  // mode 5: no static output
  // Read into memory now, because the second run writes to the same path.
  const auto first = testing::read_bytes(dir / "world.map");
  ASSERT_EQ(first.size(), map_file_bytes());
  // A 24-bit bitmap of 6144 x 4096 pixels: 54 bytes of headers + 6144 * 4096 * 3 = 75497526. A row
  // takes 18432 bytes, a multiple of 4, so no padding is added.
  EXPECT_EQ(std::filesystem::file_size(dir / "bmp/mapz_xxl.bmp"), 75497526u);

  r = run_terravel(dir.path(), input, "4242");
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(testing::read_bytes(dir / "world.map") == first);
}

TEST(Program, CustomRectangleIsAskedAndClampedIntoTheMap) {
  TempDir dir;
  make_empty_world(dir);
  // Numbers follow the C prefixes: 0x10 is 16 and 010 is octal 8. The rectangle answers are thus
  // MinX -5, MinY 16, MaxX 7000, MaxY 8, and the last 0 is the item factor.
  const auto r = run_terravel(dir.path(), " \r5\n0\n1\n-5\n0x10\n7000\n010\n0\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("MinX: MinY: MaxX: MaxY: ---"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("outside the map"), std::string::npos) << r.err;
  // x: 0..6144 after clamping; y: 16..8 became 16..16, an empty rectangle.
  const auto map = testing::read_bytes(dir / "world.map");
  // The file has its full size even for an empty rectangle; the assertion also keeps the indexing
  // below within bounds.
  ASSERT_EQ(map.size(), map_file_bytes());
  // Read low byte first, bytes 4 and 5 give tile 0x0244.
  EXPECT_EQ(map[4], 0x44);  // cell (0, 0) is outside: the filler tile
  EXPECT_EQ(map[5], 0x02);
}

TEST(Program, AnswersThatAreNotNumbersAreAskedAgain) {
  TempDir dir;
  make_empty_world(dir);
  // A rejected word uses up its line and the same question comes again, so six lines serve four
  // questions: "five" then 5, 0, "x" then 0, and 0.
  const auto r = run_terravel(dir.path(), " \rfive\n5\n0\nx\n0\n0\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("please answer with a number"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Write Statics? (1=yes,2=WSC,3=Only Items)Write Statics?"),
            std::string::npos);
  EXPECT_NE(r.out.find("Done\n"), std::string::npos);
}

TEST(Program, InputThatEndsStopsTheJobWithAnError) {
  TempDir dir;
  make_empty_world(dir);
  // Two answers for three questions: the rectangle question meets the end of the input.
  auto r = run_terravel(dir.path(), " \r1\n0\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("standard input ended"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "world.map"));

  r = run_terravel(dir.path(), " ");  // the menu itself
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("standard input ended"), std::string::npos) << r.err;
}

TEST(Program, AnOutputInAMissingFolderIsRefusedBeforeAnyWork) {
  TempDir dir;
  make_empty_world(dir);
  dir.write("config.dat", "world\nno-such-folder/world.map\nstatics.dat\nstatics.idx\n");
  const auto r = run_terravel(dir.path(), " \r5\n0\n0\n0\n");
  // A refused output gives 2, which sets it apart from the 255 of an input that cannot be opened.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out.find("SYS|Load karte.bmp"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("no-such-folder/world.map"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace terravel
