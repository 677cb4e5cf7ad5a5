// terravel check: every mistake of the tables and bitmaps at its file and line, nothing on a clean
// world, and the caps and cut values that the compile's readers report on standard error.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/world/check.h"
#include "common/pixel_cleaner.h"
#ifdef TERRAVEL_TEST_WITH_TUPFEX
#include "bmp_file.h"
#include "clean_job.h"
#endif
#include "scripts/colour_tables.h"
#include "scripts/text_reader.h"
#include "stages/add_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A file of the world as the check names it: the folder and the name the
// program builds, with the system's separator (a backslash on Windows).
std::string made(const TempDir& dir, const fs::path& name) {
  // Joins the names and then turns the slashes inside `name` into the system's own. The result is
  // compared with Finding::file as a string, so the separators have to match exactly.
  return (dir / name).make_preferred().string();
}

// A small world whose tables and bitmaps hold no mistake: one terrain colour
// 112233, one coast pair 445566 / 778899 and group 1 for all of them.
const std::vector<std::pair<const char*, std::string>> kCleanWorld = {
    {"config.dat", "world\nworld.map\nstatics.dat\nstatics.idx\n"},
    {"scripts/color_area.txt", "112233 1 0 0      grass\n"},
    {"scripts/color_coast.txt", "445566 1 0 0\n778899 1 0 0\n"},
    {"scripts/texture_area.txt", "\nGrass\n1 2 0A8 0A9\n"},
    {"scripts/color_mntn.txt", "Rock\n112233 1 0\n0\n1-2\n2-3\n3-4\n4-5\n5-6\n6-7\n7-8\n"},
    {"scripts/ite_tex_coast.txt",
     "Coast\n--\n445566 0\n0 0 0 0 0 0 0 0 0 0 0 0\n112233\n0\n"
     "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8\n--\n"},
    {"scripts/texture_smooth.txt",
     "Border\n--\n112233\n445566\n0\n0 0 0 0 0 0 0 0 0 0 0 0A9\n--\n"},
    {"scripts/items_smooth.txt", "Shore\n--\n778899\n0 0 0 0 0 0 0 0 0 0 0 0C1\n--\n"},
    {"scripts/texture_cliff.txt",
     "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\n445566 445566 0610 0 0\n/ group 1\n"},
    {"scripts/items.txt", "Items\n/ block\n112233\n5 0C0 0 0 0 0 / a bush\n"},
    {"addfiles/addfile.dat", "0A8 10 20 0\n"},
};

// Writes the clean tables and two 8 x 8 bitmaps. A test then overwrites one file, so what the
// check finds comes from that change. `skip` names one table to leave out; the empty default
// equals no name and leaves out none.
void write_world(const TempDir& dir, const fs::path& skip = {}) {
  for (const auto& [name, text] : kCleanWorld)
    if (skip != name) dir.write(name, text);
  std::vector<std::vector<std::uint32_t>> karte(8, std::vector<std::uint32_t>(8, 0x112233));
  // Grey 80 is the altitude offset 0, and the colour of karte above is one that color_area.txt
  // names, so neither bitmap causes a warning.
  std::vector<std::vector<std::uint32_t>> mapz(8, std::vector<std::uint32_t>(8, 0x808080));
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp", mapz);
}

// The findings of a check, without the notes.
std::vector<Finding> problems(const fs::path& root) {
  // Runs the check and drops the notes, because an 8 x 8 karte gives a note on its size even when
  // nothing is wrong.
  std::vector<Finding> out;
  for (Finding& f : check_world(root))
    if (f.severity != Severity::note) out.push_back(std::move(f));
  return out;
}

// Puts the findings in the form the program prints, one to a line. It serves as the text shown
// when a test fails and as the text that some tests search.
std::string listing(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += format_finding(f) + "\n";
  return text;
}

// The baseline for the tests below: if the clean world gave a warning of its own, a single
// expected finding could not be asserted. A note leaves the status at 0.
TEST(Check, ACleanWorldHasNoFindingButTheNoteOnItsSize) {
  TempDir dir;
  write_world(dir);
  const std::vector<Finding> findings = check_world(dir.path());
  ASSERT_EQ(findings.size(), 1u) << listing(findings);
  EXPECT_EQ(findings[0].severity, Severity::note);
  EXPECT_EQ(findings[0].file, made(dir, "bmp/karte.bmp"));
  EXPECT_NE(findings[0].message.find("is 8 x 8 pixels"), std::string::npos);
  EXPECT_EQ(check_status(findings), 0);
  EXPECT_EQ(check_summary(findings), "check: 0 errors, 0 warnings, 1 note");
}

struct Case {
  const char* name;   // what the mistake is
  const char* file;   // the file replaced
  std::string text;   // its text with the mistake
  int line;           // where the first finding in that file must be
  Severity severity;  // and what it must be
  const char* words;  // a part of its message
};

// The seven range lines that end a mountain record. This and the next constant stand above kCases
// because constants of one file are initialised in their order, and the cases are built from them.
const std::string kRanges = "1-2\n2-3\n3-4\n4-5\n5-6\n6-7\n7-8\n";
const std::string kZeroSlots = "0 0 0 0 0 0 0 0 0 0 0 0";
std::string coast_record(const std::string& other_colours, const std::string& tile_line) {
  return "Coast\n--\n445566 0\n" + kZeroSlots + "\n" + other_colours + "\n0\n" + tile_line +
         "\n--\n";
}
std::string smooth_record(const std::string& title, const std::string& own) {
  return title + "\n--\n" + own + "\n445566\n0\n" + kZeroSlots + "\n--\n";
}

// Each text replaces one file of the clean world. The values said to be used instead are the low
// bits of what was written: 1FFFF keeps FFFF in 16 bits, 300 keeps 300 - 256 = 44 in 8, and 70000
// keeps 70000 - 65536 = 4464.
const std::vector<Case> kCases = {
    {"a heading where a record belongs", "scripts/color_area.txt", "# terrains\n112233 1 0 0\n", 1,
     Severity::warning, "expected a hexadecimal colour"},
    {"a comment longer than the extraction reads", "scripts/color_area.txt",
     "112233 1 0 0 a comment of more than twenty-eight characters\n", 1, Severity::warning,
     "longer than the 28 characters"},
    {"a record cut short by the end of the file", "scripts/color_area.txt",
     "112233 1 0 0\nAABBCC 1", 2, Severity::warning, "ends in the middle of a record"},
    {"a group that no texture group carries", "scripts/color_area.txt",
     "112233 1 0 0\nAABBCC 9 0 0\n", 2, Severity::warning, "group 9 is carried by no texture"},
    {"a record that repeats colour and group", "scripts/color_area.txt",
     "112233 1 0 0\n112233 1 0 0\n", 2, Severity::warning, "has a record at line 1 already"},
    {"an odd number of coast records", "scripts/color_coast.txt",
     "445566 1 0 0\n778899 1 0 0\n112233 1 0 0\n", 3, Severity::warning, "odd number"},
    {"more coast pairs than the extraction keeps", "scripts/color_coast.txt",
     [] {
       std::string t;
       for (int i = 0; i < 22; ++i) t += (i % 2 ? "778899" : "445566") + std::string(" 1 0 0\n");
       return t;
     }(),
     22, Severity::warning, "more than 10 coast pairs"},
    {"a group name of fewer than 4 characters", "scripts/texture_area.txt", "\nab\n1 1 0A8\n", 2,
     Severity::warning, "fewer than 4 characters"},
    {"a group name longer than the extraction reads", "scripts/texture_area.txt",
     "\nGrass of the northern meadows by the river\n1 1 0A8\n", 2, Severity::warning,
     "longer than the 28 characters"},
    {"a tile count above 30", "scripts/texture_area.txt",
     "\nGrass\n1 31" +
         [] {
           // Lists as many ids as the count promises, so the count itself is the one thing wrong
           // with the group.
           std::string ids;
           for (int i = 0; i < 31; ++i) ids += " 0A8";
           return ids;
         }() +
         "\n",
     3, Severity::warning, "tile count of 31"},
    {"fewer tile ids than the count", "scripts/texture_area.txt",
     "\nGrass\n1 3 0A8 0A9\nSand\n2 1 0B0\n", 3, Severity::warning, "but lists 2 tile ids"},
    {"more tile ids than the count", "scripts/texture_area.txt", "\nGrass\n1 1 0A8 0A9\n", 3,
     Severity::warning, "more tile ids follow"},
    {"a group id carried twice", "scripts/texture_area.txt", "\nGrass\n1 1 0A8\nSand\n1 1 0A9\n", 5,
     Severity::warning, "by the group at line 3"},
    {"a tile id beyond 16 bits", "scripts/texture_area.txt", "\nGrass\n1 1 1FFFF\n", 3,
     Severity::warning, "tile id 1FFFF does not fit the file format; FFFF is used"},
    {"a mountain title of fewer than 4 characters", "scripts/color_mntn.txt",
     "ab\n112233 1 0\n0\n" + kRanges, 1, Severity::warning, "fewer than 4 characters"},
    {"a mountain group that no texture group carries", "scripts/color_mntn.txt",
     "Rock\n112233 5 0\n0\n" + kRanges, 1, Severity::warning, "group 5 is carried by no"},
    {"a blank before a comma", "scripts/ite_tex_coast.txt",
     coast_record("112233 ,778899", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8"), 5,
     Severity::warning, "a blank before a comma"},
    {"a comment behind tile slot 11", "scripts/ite_tex_coast.txt",
     coast_record("112233", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 // tiles"), 7,
     Severity::warning, "slot 11's value is followed by"},
    {"a second value of 0 in tile slot 11", "scripts/ite_tex_coast.txt",
     coast_record("112233", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8,0"), 7,
     Severity::warning, "second value of 0"},
    {"a colour that no colour table names", "scripts/ite_tex_coast.txt",
     coast_record("CCCCCC", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8"), 1,
     Severity::warning, "colour CCCCCC is named by no colour table"},
    {"a title longer than 98 characters", "scripts/texture_smooth.txt",
     smooth_record(std::string(100, 'T'), "112233"), 1, Severity::warning,
     "more than 98 characters"},
    {"a title longer than the extraction reads", "scripts/texture_smooth.txt",
     smooth_record("Grass into the sand of the shore", "112233"), 1, Severity::warning,
     "longer than the 23 characters"},
    {"two own colours, of which the extraction reads one", "scripts/texture_smooth.txt",
     smooth_record("Border", "112233,778899"), 3, Severity::warning, "reads one own colour"},
    {"a blank line before a record", "scripts/items_smooth.txt",
     "\nShore\n--\n778899\n" + kZeroSlots + "\n--\n", 1, Severity::warning,
     "a blank line where a record's title was expected"},
    {"a cliff record cut short", "scripts/texture_cliff.txt",
     "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\n445566 445566 0610", 5, Severity::warning,
     "ends inside this cliff record"},
    {"a cliff colour that no colour table names", "scripts/texture_cliff.txt",
     "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\nCCCCCC 445566 0610 0 0\n", 5, Severity::warning,
     "colour CCCCCC is named by no"},
    {"a choice line without its terminator", "scripts/items.txt",
     "Items\n/ block\n112233\n5 0C0 0 0 0 0\n6 0C1 0 0 0 0 /\n", 4, Severity::warning,
     "parts run on into line 5"},
    {"an item hue beyond 16 bits", "scripts/items.txt",
     "Items\n/ block\n112233\n5 0C0 0 1FFFF 0 0 /\n", 4, Severity::warning,
     "hue 1FFFF does not fit the file format; FFFF is used"},
    {"an item altitude offset beyond 8 bits", "scripts/items.txt",
     "Items\n/ block\n112233\n5 0C0 300 0 0 0 /\n", 4, Severity::warning,
     "altitude offset 300 does not fit the file format; 44 is used"},
    {"an item block of a colour no colour table names", "scripts/items.txt",
     "Items\n/ block\nCCCCCC\n5 0C0 0 0 0 0 /\n", 3, Severity::warning, "named by no"},
    {"a patch outside the map", "addfiles/addfile.dat", "0A8 10 20 0\n0A8 7000 5 0\n", 2,
     Severity::warning, "the cell (7000, 5) lies outside the map"},
    {"a patch whose x does not fit 16 bits", "addfiles/addfile.dat", "0A8 70000 5 0\n", 1,
     Severity::warning, "x 70000 does not fit the file format; 4464 is used"},
    {"a patch cut short", "addfiles/addfile.dat", "0A8 10 20 0\n0A8 10 20\n", 2, Severity::warning,
     "cut short by the end of the file"},
    {"a comment of several words", "addfiles/addfile.dat",
     "0A8 10 20 0\n########## market square\n0A8 10 20 0\n", 2, Severity::warning,
     "a comment is one word"},
    {"a comment line of words", "addfiles/addfile.dat",
     "0A8 10 20 0\n# the market square\n0A8 10 20 0\n", 2, Severity::warning,
     "the record \"# the market square\" holds no number where the tile id is expected: its "
     "words are read as tile 0 at (0, 0), altitude 0"},
    {"words where x belongs", "addfiles/addfile.dat", "0A8 10 20 0\nMarket square 5 0\n", 2,
     Severity::warning, "holds no number where x is expected"},
    {"words where the altitude belongs", "addfiles/addfile.dat", "0A8 10 20 high\n", 1,
     Severity::warning, "holds no number where the altitude is expected"},
    {"config.dat without its last line", "config.dat", "world\nworld.map\nstatics.dat\n", 4,
     Severity::warning, "line 4 (the statics index file path) is missing"},
};

// Puts each mistake into its own fresh world and looks at the first finding in the changed file.
// Further findings are allowed, since a broken table can leave names in other tables without a
// match.
TEST(Check, EachMistakeAtItsFileAndLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_world(dir);
    dir.write(c.file, c.text);
    const std::vector<Finding> found = problems(dir.path());
    const std::string file = made(dir, c.file);
    // Points into `found`, so it stays valid as long as that vector is left alone. The assertion
    // below ends the test before a null pointer could be read.
    const Finding* first = nullptr;
    for (const Finding& f : found)
      if (f.file == file) {
        first = &f;
        break;
      }
    ASSERT_NE(first, nullptr) << listing(found);
    EXPECT_EQ(first->line, c.line) << listing(found);
    EXPECT_EQ(first->severity, c.severity) << listing(found);
    EXPECT_NE(first->message.find(c.words), std::string::npos) << listing(found);
    // The findings here are warnings, and a warning alone is enough to raise the status to 1.
    EXPECT_EQ(check_status(found), 1);
  }
}

// Where the reading shifts, later records are read out of step too; the check
// names the place once instead of every line after it.
TEST(Check, AShiftIsReportedOnceWhereItStarts) {
  TempDir dir;
  write_world(dir);
  // The blank after the last tile id makes the reader look for a second value there, so it runs on
  // into the next line. The five records that follow are correct, and must not add findings of
  // their own.
  std::string text = coast_record("112233", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 ");
  for (int i = 0; i < 5; ++i)
    text += coast_record("112233", "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8");
  dir.write("scripts/ite_tex_coast.txt", text);
  std::vector<Finding> in_file;
  for (const Finding& f : problems(dir.path()))
    if (f.file == made(dir, "scripts/ite_tex_coast.txt")) in_file.push_back(f);
  ASSERT_EQ(in_file.size(), 1u) << listing(in_file);
  EXPECT_EQ(in_file[0].line, 7);
  EXPECT_NE(in_file[0].message.find("out of step from here on"), std::string::npos);
}

// Leaves out one table at a time, then replaces karte with text. A file that cannot be read is an
// error, where the mistakes above are warnings.
TEST(Check, FilesThatCannotBeReadAreErrors) {
  for (const char* name : {"scripts/texture_cliff.txt", "scripts/color_coast.txt",
                           "scripts/color_area.txt", "config.dat"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_world(dir, name);
    const std::vector<Finding> found = problems(dir.path());
    ASSERT_FALSE(found.empty());
    // rfind with position 0 tests the start of the string: the very first finding has to name the
    // missing file, before anything that follows from its absence.
    EXPECT_EQ(format_finding(found[0]).rfind(made(dir, name) + ": error: cannot be opened", 0), 0u)
        << listing(found);
    // Only the missing file is said to be missing, also where one reader
    // opens two tables.
    for (std::size_t i = 1; i < found.size(); ++i)
      EXPECT_EQ(found[i].message.find("cannot be opened"), std::string::npos) << listing(found);
  }
  TempDir dir;
  write_world(dir);
  dir.write("bmp/karte.bmp", "not a bitmap");
  const std::vector<Finding> found = problems(dir.path());
  // The broken karte must not lead to more findings, such as colours missing from it or a
  // comparison of its size with mapz's.
  ASSERT_EQ(found.size(), 1u) << listing(found);
  EXPECT_EQ(found[0].file, made(dir, "bmp/karte.bmp"));
  EXPECT_EQ(found[0].severity, Severity::error);
}

// Paints single wrong pixels and checks the four kinds of finding they lead to. The rows are
// indexed as [y][x] while the messages say (x, y), so karte[1][2] is reported as (2, 1).
TEST(Check, BitmapColoursSlipsAndGreys) {
  TempDir dir;
  write_world(dir);
  std::vector<std::vector<std::uint32_t>> karte(8, std::vector<std::uint32_t>(8, 0x112233));
  karte[1][2] = 0x112234;  // one channel off by one: a slip
  // Two pixels of this colour against one of 112234 put it first in the list. It is too far from
  // 112233 to be called a slip, so the advice is to repaint.
  karte[5][6] = 0x123456;  // far from every named colour
  karte[6][6] = 0x123456;
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  std::vector<std::vector<std::uint32_t>> mapz(8, std::vector<std::uint32_t>(8, 0x808080));
  // One channel that differs by 1 is enough to make the pixel count as not grey.
  mapz[3][4] = 0x818080;  // red 81, green and blue 80
  testing::write_bmp24(dir / "bmp/mapz.bmp", mapz);

  // Uses check_world and not problems(), because the count of one-pixel errors is a note.
  const std::vector<Finding> found = check_world(dir.path());
  const std::string k = made(dir, "bmp/karte.bmp"), m = made(dir, "bmp/mapz.bmp");
  const std::string text = listing(found);
  // The most frequent colour first.
  EXPECT_NE(text.find(k + ": warning: colour 123456 is named by no colour table: 2 pixels, the "
                          "first at (6, 5); fix: repaint"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(k + ": warning: colour 112234 is named by no colour table: 1 pixel, the "
                          "first at (2, 1); it lies within 2 of colour 112233 in every channel"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(m + ": warning: 1 pixel is not grey, the first at (4, 3) with blue 128, "
                          "green 128 and red 129"),
            std::string::npos)
      << text;
  // The same three pixels are reported again under another heading, this time by their neighbours
  // and not by their colour.
  EXPECT_NE(text.find(k + ": note: 3 one-pixel errors that tupfex would repaint, the first at "
                          "(2, 1), (6, 5), (6, 6)"),
            std::string::npos)
      << text;
}

// check counts one-pixel errors with tupfex's cleaner: the same count and the
// same first positions, on a picture where the order of the scan, ties among
// the neighbours and neighbours repainted before matter.
TEST(Check, OnePixelErrorsAreTheOnesTupfexRepaints) {
  // Letters stand for three colours that color_area.txt and color_coast.txt of the clean world
  // name, so no warnings on unnamed colours mix with the note.
  const std::map<char, std::uint32_t> colours = {{'A', 0x112233}, {'B', 0x445566}, {'C', 0x778899}};
  const std::vector<std::string> rows = {
      "AAABAAAAAAAA",  //
      "AAABAAAAAAAA",  //
      "AAABAAACCAAA",  // a line of B, one pixel wide; a square of C stays
      "AAABAAACCAAA",  //
      "AAABAAAAAAAA",  //
      "AAABAABAAAAA",  // a lone dot of B
      "AAABACAAABCA",  // B and C in a check pattern: ties, and repainted neighbours
      "AAABAAAAACBA",  //
      "AAABAAAAAAAA",  //
  };
  const int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
  std::vector<std::vector<std::uint32_t>> karte(
      static_cast<std::size_t>(height),
      std::vector<std::uint32_t>(static_cast<std::size_t>(width)));
  // A second copy of the picture in memory. The chained assignment below fills it and karte from
  // the same letter, so the file and the buffer cannot differ.
  common::PixelBuffer picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      karte[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = picture.at(x, y) =
          colours.at(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);

  TempDir dir;
  write_world(dir);
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp",
                       std::vector<std::vector<std::uint32_t>>(
                           static_cast<std::size_t>(height),
                           std::vector<std::uint32_t>(static_cast<std::size_t>(width), 0x808080)));
  // The check reads its picture from the file, so the cleaning of the buffer further down has no
  // effect on it.
  const std::string found = listing(check_world(dir.path()));

  common::BufferColumns columns(picture);
  common::CleanOptions options;
  // Has to equal the number of places a finding names, or the two lists of positions would differ
  // in length.
  options.positions = 5;
  const common::OnePixelErrors tupfex = common::clean_columns(columns, options);
  // With more errors than listed places, the comparison covers the full count and the cut of the
  // list as well.
  ASSERT_GT(tupfex.repainted, 5) << "the fixture names more errors than a finding lists";
  std::string at;
  // Joins the positions as "(x, y), (x, y)" in the order the cleaner met them, so the text
  // compared below fixes the scan order too.
  for (const auto& [x, y] : tupfex.first)
    at += (at.empty() ? "" : ", ") + ("(" + std::to_string(x) + ", " + std::to_string(y) + ")");
  EXPECT_NE(found.find(made(dir, "bmp/karte.bmp") + ": note: " + std::to_string(tupfex.repainted) +
                       " one-pixel errors that tupfex would repaint, the first at " + at +
                       "; fix: run tupfex on bmp/karte.bmp [B004]\n"),
            std::string::npos)
      << found;
}

#ifdef TERRAVEL_TEST_WITH_TUPFEX
// A pixel that fails the corner test but whose most frequent neighbour colour is its own
// keeps its bytes: the note counts only the pixels tupfex changes, and is gone once tupfex
// has cleaned the bitmap.
TEST(Check, OnePixelNoteIsGoneAfterTupfexCleans) {
  const std::vector<std::string> rows = {
      "AAAAAAAA",  //
      "AAAAAAAA",  //
      "AAAAABAA",  // a lone dot
      "AAAAAAAA",  //
      "BABAAAAA",  // a step of B at the edge: (1, 4) fails and keeps A; after the
      "BAAAAAAB",  // cleaning (1, 5) is B, fails, and keeps B as four of its neighbours
      "ABBAAAAA",  // are B, the first one among them
  };
  // Each letter becomes one pixel: A is 112233 and any other letter is 445566. Both colours are
  // named by the clean tables.
  std::vector<std::vector<std::uint32_t>> karte;
  for (const std::string& row : rows) {
    karte.emplace_back();
    for (const char c : row) karte.back().push_back(c == 'A' ? 0x112233 : 0x445566);
  }
  TempDir dir;
  write_world(dir);
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp",
                       std::vector<std::vector<std::uint32_t>>(
                           rows.size(), std::vector<std::uint32_t>(rows[0].size(), 0x808080)));
  const std::string note = made(dir, "bmp/karte.bmp") + ": note: ";
  const std::string before = listing(check_world(dir.path()));
  // The note gives the places by x first: (1, 5), (2, 4) and then (5, 2), although the last one
  // lies highest in the picture. (1, 4) is missing from it, because its bytes do not change.
  EXPECT_NE(before.find(note + "3 one-pixel errors that tupfex would repaint, the first at (1, 5), "
                               "(2, 4), (5, 2)"),
            std::string::npos)
      << before;

  // The cleaner works on the real file and leaves its result in a file of its own, cleaned.output.
  const tupfex::CleanResult cleaned = tupfex::CleanBitmapFile(dir / "bmp/karte.bmp");
  // Three pixels that change and (1, 4), which fails the test and keeps its colour. The check's
  // note counts the first three.
  EXPECT_EQ(cleaned.repainted, 4) << "tupfex counts the pixel that keeps its colour too";
  // Moves the result over the original, so the second check reads the cleaned picture under the
  // same name.
  fs::rename(cleaned.output, dir / "bmp/karte.bmp");
  // The cleaned bitmap still has a pixel that fails the test: a note that counted it
  // would never go away.
  tupfex::InPlaceBitmap again(dir / "bmp/karte.bmp");
  const common::OnePixelErrors second = common::clean_columns(again);
  // Guards the fixture: if no pixel failed the test any more, the check below would pass without
  // proving anything. count takes in the pixels that fail, repainted those that change.
  ASSERT_GT(second.count, 0);
  EXPECT_EQ(second.repainted, 0);
  const std::string after = listing(check_world(dir.path()));
  EXPECT_EQ(after.find("one-pixel"), std::string::npos) << after;
}
#endif

// A compile prints at most 20 warnings of one file and then says how many
// more there were.
TEST(CompileWarnings, TwentyPerFileThenACount) {
  // 25 bad lines against a limit of 20 leave 5 to be summed up in one line: 20 + 1 = 21 lines in
  // all.
  std::string text;
  for (int i = 0; i < 25; ++i) text += "# not a record\n";
  ::testing::internal::CaptureStderr();
  {
    // The reader lives in a block of its own, so whatever it prints up to its end falls inside the
    // capture, which is closed after the block.
    TextReader in(text, "scripts/color_area.txt");
    read_colour_list(in);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  // The comparison yields 0 or 1, so this counts the line ends.
  for (const char c : err) lines += c == '\n';
  EXPECT_EQ(lines, 21u) << err;
  EXPECT_NE(err.find("scripts/color_area.txt:20: warning: expected a hexadecimal colour"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("scripts/color_area.txt:21:"), std::string::npos) << err;
  EXPECT_NE(err.find("scripts/color_area.txt: warning: 5 more warnings suppressed\n"),
            std::string::npos)
      << err;
}

// Values cut to fewer bits keep today's results and get one warning per line.
TEST(CompileWarnings, CutValuesWarnOncePerLineAndKeepTheirResults) {
  TempDir dir;
  // Three values of the first line are too large: x keeps 70000 - 65536 = 4464, y keeps 65546 -
  // 65536 = 10, and the altitude keeps 300 - 256 = 44. The second line fits and gives no warning.
  dir.write("addfile.dat", "1A3 70000 65546 300\n0A8 1 2 3\n");
  auto world = testing::make_world();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  apply_add_file(*world, dir / "addfile.dat");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(world->tile.at(4464, 10), 0x1A3);
  EXPECT_EQ(world->z.at(4464, 10), 44);
  // Comparing the whole text shows that the cuts of y and of the altitude on the same line are not
  // reported a second and third time.
  EXPECT_EQ(err, made(dir, "addfile.dat") +
                     ":1: warning: x 70000 does not fit the file format; 4464 is used\n");
}

// Runs the real program inside the world's folder, so the paths in its output are relative, unlike
// those from check_world on a full path. The findings go to standard output, and standard error
// stays empty.
TEST(CheckCommand, PrintsFindingsAndASummaryWithTheStatus) {
  TempDir dir;
  write_world(dir);
  dir.write("scripts/color_area.txt", "112233 1 0 0\nAABBCC 9 0 0\n");
  auto r = testing::run_terravel_with_args(dir.path(), {"check"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            fs::path("scripts/color_area.txt").make_preferred().string() +
                ":2: warning: group 9 is carried by no texture group of "
                "texture_area.txt; cells of colour AABBCC get tile 0; fix: add a group of that "
                "number to texture_area.txt, or name a group it has [T020]\n" +
                fs::path("bmp/karte.bmp").make_preferred().string() +
                ": note: is 8 x 8 pixels; the map is 6144 x 4096, and its cells beyond "
                "the bitmap keep colour 000000 [B005]\n"
                "check: 0 errors, 1 warning, 1 note\n");
  EXPECT_EQ(r.err, "");
  // A check must not compile: the map named in config.dat may not appear.
  EXPECT_FALSE(fs::exists(dir / "world.map"));

  // --quiet leaves the summary line and keeps the status, so a script can still branch on it.
  r = testing::run_terravel_with_args(dir.path(), {"check", "--quiet"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "check: 0 errors, 1 warning, 1 note\n");

  // An option that check does not know ends with 2, which sets a wrong call apart from the 1 of a
  // world with findings.
  r = testing::run_terravel_with_args(dir.path(), {"check", "--all"}, "");
  EXPECT_EQ(r.status, 2);
}

// --- The mistakes new users make, each with its place, code and fix --------

namespace more {

// Like Case, but also with the column, the code and a part of the advice. A column of 0 means that
// the finding names none.
struct Mistake {
  const char* name;
  const char* file;
  std::string text;
  int line;
  int column;
  const char* code;
  const char* fix_words;
};

const std::string kRock = "Rock\n112233 1 0\n0\n" + kRanges;

// In the config.dat case "world.map" has 9 characters, so the blank behind it stands at column 10.
const std::vector<Mistake> kMistakes = {
    {"a comment of several words in the add-file", "addfiles/addfile.dat",
     "0A8 10 20 0\n########## market square\n", 2, 0, "A002", "join the comment's words"},
    {"a blank behind the map file's path", "config.dat",
     "world\nworld.map \nstatics.dat\nstatics.idx\n", 2, 10, "C003", "remove the blanks"},
    {"a blank line between mountain records", "scripts/color_mntn.txt", kRock + "\n" + kRock, 11, 0,
     "T005", "remove the blank line"},
    {"a mountain title of 33 characters", "scripts/color_mntn.txt",
     std::string(33, 'R') + kRock.substr(4), 1, 0, "T007", "shorten the title"},
    {"a colour copied with '#'", "scripts/color_area.txt", "#112233 1 0 0      grass\n", 1, 0,
     "T002", "write colours without '#'"},
    {"a blank before a comma", "scripts/texture_cliff.txt",
     "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\n445566 ,445566 0610 0 0\n/ group 1\n", 5, 0,
     "T003", "remove the blank before the comma"},
};

// One finding per cause: the mistake, and no warning or error besides it
// (a colour written with '#' leaves no rule or pixel of it unnamed).
TEST(CheckMistakes, EachHasItsPlaceCodeAndFixAndNoFollowOns) {
  for (const Mistake& m : kMistakes) {
    SCOPED_TRACE(m.name);
    TempDir dir;
    write_world(dir);
    dir.write(m.file, m.text);
    const std::vector<Finding> found = problems(dir.path());
    // Stricter than EachMistakeAtItsFileAndLine: the whole world may have this one finding, so a
    // mistake that also causes complaints in another table fails here.
    ASSERT_EQ(found.size(), 1u) << listing(found);
    const Finding& f = found[0];
    EXPECT_EQ(f.file, made(dir, m.file));
    EXPECT_EQ(f.line, m.line);
    EXPECT_EQ(f.column, m.column);
    EXPECT_EQ(f.code, m.code);
    EXPECT_NE(f.fix.find(m.fix_words), std::string::npos) << f.fix;
  }
}

// The other side of the limit: 32 characters give no finding, while the 33 in kMistakes give T007.
TEST(CheckMistakes, AMountainTitleOf32CharactersPasses) {
  TempDir dir;
  write_world(dir);
  dir.write("scripts/color_mntn.txt", std::string(32, 'R') + kRock.substr(4));
  EXPECT_TRUE(problems(dir.path()).empty()) << listing(problems(dir.path()));
}

// Every code of the catalogue is in the guide's table of codes, and every
// finding this file's fixtures give has a code of the catalogue.
TEST(CheckMistakes, TheGuideListsEveryCode) {
  // The guide is read from the source tree, by a path that starts at the test data. Moving or
  // renaming it breaks this test and the checklist test below.
  const std::string guide =
      testing::read_text(fs::path(TERRAVEL_TEST_DATA) / "../../../docs/rule-tables.md");
  for (const FindingKind& kind : finding_kinds())
    EXPECT_NE(guide.find(std::string("| `") + kind.code + "` |"), std::string::npos) << kind.code;
  // Goes through the fixtures of kCases again, this time with the notes, and asks that no finding
  // carries the code kOtherFinding.
  for (const Case& c : kCases) {
    TempDir dir;
    write_world(dir);
    dir.write(c.file, c.text);
    for (const Finding& f : check_world(dir.path()))
      EXPECT_NE(f.code, kOtherFinding) << c.name << ": " << format_finding(f);
  }
}

// The codes the findings of one file get, in order: a finding names its code
// where it is made, and a text that was read where something else was
// expected is a copied colour (T002) only when it starts with '#' and a digit.
TEST(CheckMistakes, EachFindingKeepsItsCode) {
  // `codes` lists the expected codes separated by blanks, in the order of the findings. The
  // mountain case has two blank lines, before and between the records, and still expects T005
  // once.
  const struct {
    const char* file;
    std::string text;
    const char* codes;
  } cases[] = {
      {"scripts/color_area.txt", "# terrains\n112233 1 0 0\n", "T027"},
      {"scripts/color_area.txt", "#112233 1 0 0\n", "T002"},
      {"scripts/color_area.txt", "112233 #44 0 0\n", "T002"},
      {"scripts/color_area.txt", "112233 x 0 0\n", "T026"},
      {"scripts/color_mntn.txt", "\n" + kRock + "\n" + kRock, "T005"},
      {"addfiles/addfile.dat", "0A8 9000 20 0\n0A8 1 2", "A005 A003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_world(dir);
    dir.write(c.file, c.text);
    // Collects the codes of the changed file alone, as findings in other files may follow from the
    // change. A comparison of the joined string checks their number and order along with the
    // codes.
    std::string codes;
    for (const Finding& f : check_world(dir.path()))
      if (f.file == made(dir, c.file)) codes += (codes.empty() ? "" : " ") + f.code;
    EXPECT_EQ(codes, c.codes);
  }
}

}  // namespace more

// --- Forms of output -------------------------------------------------------

namespace forms {

// A JSON value, as far as the tests need one.
struct Json {
  // Tells which of the fields below holds the value. A boolean uses `value` too, as 1 or 0, and a
  // default Json is null.
  enum Kind { null, boolean, number, string, array, object } kind = null;
  double value = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;
  // at() throws for a missing key, so a test that asks for a field the output lacks fails there
  // and does not go on with an empty value.
  const Json& operator[](const std::string& key) const { return members.at(key); }
};

// A strict reader of JSON text: throws on anything it does not take.
class JsonReader {
 public:
  // Keeps a reference to the text and copies nothing, so the text has to outlive the reader.
  explicit JsonReader(const std::string& text) : s_(text) {}
  // Reads one value and insists that nothing but white space follows, so output that holds two
  // documents or a stray summary line is refused.
  Json document() {
    Json v = value();
    space();
    if (at_ != s_.size()) throw std::runtime_error("text after the value");
    return v;
  }

 private:
  void space() {
    while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_])) ++at_;
  }
  // Demands `c` as the next character after white space and steps over it, or throws.
  void expect(char c) {
    space();
    if (at_ >= s_.size() || s_[at_] != c) throw std::runtime_error(std::string("expected ") + c);
    ++at_;
  }
  // The counterpart of expect() for optional characters: it steps over `c` when it is next and
  // otherwise leaves it for the caller to try something else.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  // Reads a string from its opening to its closing quote and resolves the escapes. A text that
  // ends inside the string leaves the loop and fails at the expect() for the closing quote.
  std::string string_text() {
    expect('"');
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      const char c = s_[at_++];
      // JSON forbids bare control characters in strings. The cast is needed because char may be
      // signed, and the bytes of UTF-8 letters would then count as below 0x20.
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("raw control character");
      if (c != '\\') {
        out += c;
        continue;
      }
      // at() throws when the text ends right after the backslash.
      const char e = s_.at(at_++);
      if (e == 'u') {
        out += static_cast<char>(std::stoi(s_.substr(at_, 4), nullptr, 16));
        at_ += 4;
      } else if (std::strchr("\"\\/", e)) {
        out += e;
      } else if (e == 'n' || e == 'r' || e == 't' || e == 'b' || e == 'f') {
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'b' ? '\b' : '\f';
      } else {
        throw std::runtime_error("bad escape");
      }
    }
    expect('"');
    return out;
  }
  // Chooses the kind by the next character and calls itself for the parts of arrays and objects.
  // What fits no other kind is tried as a number, where stod throws if there is none; an empty
  // text ends up there too.
  Json value() {
    space();
    Json v;
    const char c = at_ < s_.size() ? s_[at_] : '\0';
    if (c == '"') {
      v.kind = Json::string;
      v.text = string_text();
    } else if (take('[')) {
      v.kind = Json::array;
      if (!take(']')) {
        // After a comma another value has to follow, so a trailing comma is an error. The empty
        // array was dealt with by the take() before the loop.
        do v.items.push_back(value());
        while (take(','));
        expect(']');
      }
    } else if (take('{')) {
      v.kind = Json::object;
      if (!take('}')) {
        do {
          space();
          const std::string key = string_text();
          expect(':');
          // When a key appears twice, the later value replaces the earlier one.
          v.members[key] = value();
        } while (take(','));
        expect('}');
      }
    } else if (s_.compare(at_, 4, "null") == 0) {
      at_ += 4;
    } else if (s_.compare(at_, 4, "true") == 0 || s_.compare(at_, 5, "false") == 0) {
      v.kind = Json::boolean;
      v.value = c == 't';
      at_ += c == 't' ? 4 : 5;
    } else {
      std::size_t used = 0;
      v.kind = Json::number;
      // stod stops at the first character that does not belong to the number and reports how far
      // it came, and reading continues from there.
      v.value = std::stod(s_.substr(at_), &used);
      at_ += used;
    }
    return v;
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

Json parse(const std::string& text) { return JsonReader(text).document(); }

// A world with a mistake in a table, one in config.dat and the size note.
void write_faulty_world(const TempDir& dir) {
  write_world(dir);
  dir.write("scripts/color_area.txt", "112233 1 0 0\nAABBCC 9 0 0\n");
  // The path holds quotes and ends in a tab. A finding that quotes it forces the JSON writer to
  // escape both.
  dir.write("config.dat", "world\nworld.map \"x\"\t\nstatics.dat\nstatics.idx\n");
}

// Reads the JSON form back into findings, prints them with format_finding and expects the text
// form of the same check, so neither form may hold something the other lacks.
TEST(CheckFormats, JsonHoldsTheTextFindings) {
  TempDir dir;
  write_faulty_world(dir);
  const auto text = testing::run_terravel_with_args(dir.path(), {"check"});
  const auto json = testing::run_terravel_with_args(dir.path(), {"check", "--format", "json"});
  EXPECT_EQ(json.status, text.status);
  const Json found = parse(json.out);
  ASSERT_EQ(found.kind, Json::array);
  std::string rebuilt;
  for (const Json& f : found.items) {
    Finding back(f["file"].text, static_cast<int>(f["line"].value),
                 f["severity"].text == "error"     ? Severity::error
                 : f["severity"].text == "warning" ? Severity::warning
                                                   : Severity::note,
                 f["message"].text);
    back.column = static_cast<int>(f["column"].value);
    back.code = f["code"].text;
    back.fix = f["fix"].text;
    rebuilt += format_finding(back) + "\n";
  }
  // The JSON array has no summary line, so it is added from a check run inside the test. It holds
  // counts and no paths, so the different folder names do not matter.
  EXPECT_EQ(rebuilt + check_summary(check_world(dir.path())) + "\n", text.out);
  // Looks at the raw output for the escaped quotes and the tab, since the parsed text would no
  // longer show how they were written.
  EXPECT_NE(json.out.find("world.map \\\"x\\\"\\t"), std::string::npos) << json.out;
}

// Compares the SARIF log with the findings of check_world one by one, which relies on both runs
// giving them in the same order.
TEST(CheckFormats, SarifHasTheRequiredFields) {
  TempDir dir;
  write_faulty_world(dir);
  // The option is written with an equals sign here and as two arguments in the JSON test, so both
  // spellings are covered.
  const auto r = testing::run_terravel_with_args(dir.path(), {"check", "--format=sarif"});
  EXPECT_EQ(r.status, 1);
  const Json log = parse(r.out);
  EXPECT_EQ(log["version"].text, "2.1.0");
  EXPECT_NE(log["$schema"].text.find("sarif-2.1.0"), std::string::npos);
  ASSERT_EQ(log["runs"].items.size(), 1u);
  const Json& run = log["runs"].items[0];
  EXPECT_EQ(run["tool"]["driver"]["name"].text, "terravel");
  std::vector<std::string> rules;
  for (const Json& rule : run["tool"]["driver"]["rules"].items) rules.push_back(rule["id"].text);
  const std::vector<Finding> findings = check_world(dir.path());
  // The loop below indexes both lists with the same i, so their sizes have to agree first.
  ASSERT_EQ(run["results"].items.size(), findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Json& result = run["results"].items[i];
    EXPECT_EQ(result["ruleId"].text, findings[i].code);
    // A result refers to its rule by id, so each id has to appear in the list of rules that the
    // log declares.
    EXPECT_NE(std::find(rules.begin(), rules.end(), findings[i].code), rules.end());
    EXPECT_EQ(result["level"].text, severity_name(findings[i].severity));
    // The finding's message has to be the start of the text; more may stand behind it.
    EXPECT_EQ(result["message"]["text"].text.rfind(findings[i].message, 0), 0u);
    const Json& where = result["locations"].items.at(0)["physicalLocation"];
    // The log names files relative to the checked folder, while check_world was given the full
    // path, so the folder is put back in front before comparing.
    EXPECT_EQ(made(dir, where["artifactLocation"]["uri"].text), findings[i].file);
    if (findings[i].line > 0) {
      EXPECT_EQ(where["region"]["startLine"].value, findings[i].line);
    } else {
      EXPECT_EQ(where.members.count("region"), 0u);  // SARIF lines begin at 1
    }
    if (findings[i].column > 0) {
      EXPECT_EQ(where["region"]["startColumn"].value, findings[i].column);
    }
  }
}

TEST(CheckFormats, JsonStringsEscapeWhatJsonMust) {
  EXPECT_EQ(json_string("a\"b\\c\n\x01\xE9"), "\"a\\\"b\\\\c\\n\\u0001\\u00E9\"");
  EXPECT_EQ(parse(json_string("tab\there \"q\"")).text, "tab\there \"q\"");
  // UTF-8 passes through whole; a byte outside a well-formed sequence is its Latin-1 letter.
  const struct {
    const char* text;
    const char* json;
  } cases[] = {
      {"w\xC3\xB6rld \xC3\xA4", "\"w\xC3\xB6rld \xC3\xA4\""},
      {"\xE2\x82\xAC \xF0\x9F\x8C\x8A", "\"\xE2\x82\xAC \xF0\x9F\x8C\x8A\""},
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},                        // an overlong slash
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},             // a surrogate
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
      {"a\xE2\x82", "\"a\\u00E2\\u0082\""},                      // cut short
      {"\xC3\xB6\xB6", "\"\xC3\xB6\\u00B6\""},                   // a stray continuation
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

#ifndef _WIN32  // a pseudo-terminal is a POSIX thing
// Runs terravel in `dir` on a pseudo-terminal, with NO_COLOR set when
// `no_colour`; what it printed.
std::string on_terminal(const fs::path& dir, const std::vector<std::string>& args, bool no_colour) {
  // forkpty gives the child a terminal as its standard input, output and error, so the program
  // sees a terminal where a pipe would make it print plain text.
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // _exit leaves the child without running the exit handlers and flushing the buffers it
    // inherited from the test process.
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    // The environment is changed in the child after the fork, so the test process keeps its own.
    // The variable is also removed explicitly, because the tests may themselves be run with it
    // set.
    if (no_colour)
      ::setenv("NO_COLOR", "1", 1);
    else
      ::unsetenv("NO_COLOR");
    ::setenv("TERM", "xterm", 1);
    // execv takes pointers to char that are not const and needs a null pointer at the end. The
    // strings belong to `args`, which stays alive until the new program has replaced this one.
    std::vector<char*> argv{const_cast<char*>("terravel")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TERRAVEL_BINARY, argv.data());
    ::_exit(121);
  }
  std::string screen;
  char buf[4096];
  // Reads until the child's side is closed, which shows as 0 or as an error. This has to come
  // before waitpid: a child that fills the terminal's buffer would wait for a reader, and the test
  // for the child.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
    screen.append(buf, static_cast<std::size_t>(n));
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  return screen;
}

// Whether `text` holds a colour sequence (ESC [ digits and ';' then 'm'); the
// progress line's erasing (ESC [ K) is none.
bool coloured(const std::string& text) {
  for (std::size_t at = text.find("\x1b["); at != std::string::npos;
       at = text.find("\x1b[", at + 1)) {
    // Skips the parameters and looks at the letter that ends the sequence: ESC [1;35m ends in m
    // and counts, ESC [K ends in K and does not.
    const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && text[end] == 'm') return true;
  }
  return false;
}

TEST(CheckFormats, ColourOnlyOnATerminalAndNeverWithNoColor) {
  TempDir dir;
  write_faulty_world(dir);
  // The sequence for bold magenta directly in front of the word, so the test sees that the
  // severity is what gets coloured.
  const std::string warning = "\x1b[1;35mwarning:";
  EXPECT_NE(on_terminal(dir.path(), {"check"}, false).find(warning), std::string::npos);
  EXPECT_FALSE(coloured(on_terminal(dir.path(), {"check"}, true)));
  // NO_COLOR wins even over an explicit --color=always on the command line.
  EXPECT_FALSE(coloured(on_terminal(dir.path(), {"check", "--color=always"}, true)));
  // Here the option stands in front of the command, which has to work as well.
  EXPECT_FALSE(coloured(on_terminal(dir.path(), {"--color=never", "check"}, false)));
  // Into a pipe: plain text, unless asked.
  EXPECT_FALSE(coloured(testing::run_terravel_with_args(dir.path(), {"check"}).out));
  EXPECT_NE(
      testing::run_terravel_with_args(dir.path(), {"check", "--color", "always"}).out.find(warning),
      std::string::npos);
}

#endif

}  // namespace forms

// --- The guide's checklist --------------------------------------------------

namespace checklist {

// One fixture for a row of the checklist: the file to replace, its text and the code it must bring
// up. In kExamples the key is the text of the guide's Mistake cell, backticks included, so a
// change of wording in the guide needs the same change here.
struct Example {
  const char* file;
  std::string text;
  const char* code;
};

// Twelve tile slots that read without a finding; the examples add their mistake behind the last
// one.
const std::string kSlots = "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8";

// An example of each row of the checklist, by the row's mistake: one for each
// code the row gives.
const std::map<std::string, std::vector<Example>> kExamples = {
    {"a blank before the comma (`0400 ,040C`)",
     {{"scripts/ite_tex_coast.txt", coast_record("112233 ,778899", kSlots), "T003"}}},
    {"a blank or a comment after tile slot 11 without a second value",
     {{"scripts/ite_tex_coast.txt", coast_record("112233", kSlots + " // x"), "T004"}}},
    {"a second value of 0 in tile slot 11",
     {{"scripts/ite_tex_coast.txt", coast_record("112233", kSlots + ",0"), "T009"}}},
    {"a blank line between records",
     {{"scripts/items_smooth.txt", "\nShore\n--\n778899\n" + kZeroSlots + "\n--\n", "T005"},
      {"scripts/color_mntn.txt", more::kRock + "\n" + more::kRock, "T005"}}},
    {"a comment longer than 28 characters",
     {{"scripts/color_area.txt", "112233 1 0 0 a comment of more than twenty-eight characters\n",
       "T016"}}},
    {"a heading or comment line",
     {{"scripts/color_area.txt", "# terrains\n112233 1 0 0\n", "T027"}}},
    {"a group name line of fewer than 4 or more than 28 characters",
     {{"scripts/texture_area.txt", "\nab\n1 1 0A8\n", "T012"},
      {"scripts/texture_area.txt", "\nGrass of the northern meadows by the river\n1 1 0A8\n",
       "T016"}}},
    {"anything after the last tile id of a group",
     {{"scripts/texture_area.txt", "\nGrass\n1 1 0A8    x\nSand\n2 1 0B0\n", "T011"}}},
    {"a title shorter than 4 characters",
     {{"scripts/color_mntn.txt", "ab\n112233 1 0\n0\n" + kRanges, "T006"}}},
    {"a title longer than 32 characters",
     {{"scripts/color_mntn.txt", std::string(33, 'R') + more::kRock.substr(4), "T007"}}},
    {"a comment on a number line",
     {{"scripts/color_mntn.txt", "Rock\n112233 1 0 rock\n0\n" + kRanges, "T025"}}},
    {"a colour copied with `#` (`#1F6B2A`)",
     {{"scripts/color_area.txt", "#112233 1 0 0\n", "T002"}}},
    {"a free line over 23 characters, or two own or other colours",
     {{"scripts/texture_smooth.txt", smooth_record("Grass into the sand of the shore", "112233"),
       "T016"},
      {"scripts/texture_smooth.txt", smooth_record("Border", "112233,778899"), "T019"}}},
    {"a group header starting with a hex digit (A-F, 0-9) or a sign",
     {{"scripts/texture_cliff.txt",
       "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\n445566 445566 0610 0 0\nBorder\n", "T028"}}},
    {"a block without its header line",
     {{"scripts/items.txt", "Items\n112233\n5 0C0 0 0 0 0 /\n", "T023"}}},
    {"a choice line without the closing slash",
     {{"scripts/items.txt", "Items\n/ block\n112233\n5 0C0 0 0 0 0\n6 0C1 0 0 0 0 /\n", "T013"}}},
    {"a comment of several words, a note over 8 characters",
     {{"addfiles/addfile.dat", "0A8 10 20 0\n########## market square\n", "A002"},
      {"addfiles/addfile.dat", "0A8 10 20 0 a long note\n", "A004"}}},
    {"a blank at the end of a path",
     {{"config.dat", "world\nworld.map\nstatics.dat \nstatics.idx\n", "C003"}}},
};

// The rows of the checklist: the mistake and the codes.
std::vector<std::pair<std::string, std::vector<std::string>>> checklist_rows() {
  // Reads the rows straight from the guide's Markdown, so the test follows the document and not a
  // copy of it. A cell is what stands between two bars, which means that no cell may contain a bar
  // itself.
  const std::string guide =
      testing::read_text(fs::path(TERRAVEL_TEST_DATA) / "../../../docs/rule-tables.md");
  const std::size_t begin = guide.find("| Where | Mistake | Effect | Code |");
  // The table ends at the first blank line after its heading.
  const std::size_t end = guide.find("\n\n", begin);
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  // Steps over two line ends, that of the heading and that of the rule of dashes, to reach the
  // first row.
  std::size_t at = guide.find('\n', guide.find('\n', begin) + 1) + 1;  // past the rule
  while (at < end) {
    const std::size_t eol = guide.find('\n', at);
    std::vector<std::string> cells;
    for (std::size_t c = guide.find('|', at); c < eol;) {
      const std::size_t next = guide.find('|', c + 1);
      // A bar found beyond the end of the line belongs to the next row, so the last cell of this
      // one has been read.
      if (next > eol) break;
      std::string cell = guide.substr(c + 1, next - c - 1);
      // Takes off the one blank on each side that the guide puts around a cell's text.
      cells.push_back(cell.substr(1, cell.size() - 2));
      c = next;
    }
    std::vector<std::string> codes;
    // Moves from opening backtick to opening backtick, passing over the closing one. In "`T012`,
    // `T016`" it stops at 0 and 8 and takes the 4 characters after each.
    for (std::size_t q = cells.at(3).find('`'); q != std::string::npos;
         q = cells[3].find('`', cells[3].find('`', q + 1) + 1))
      codes.push_back(cells[3].substr(q + 1, 4));
    // Cell 1 is the mistake and cell 3 the codes. at() throws on a row with fewer cells, so a
    // malformed table is noticed.
    rows.emplace_back(cells.at(1), codes);
    at = eol + 1;
  }
  return rows;
}

// Each row of the guide's checklist, as a fixture, gives a finding of each of
// the row's codes in the file of the mistake (the bitmap row: see
// BitmapColoursSlipsAndGreys).
TEST(Checklist, EachRowIsFoundWithItsCode) {
  const auto rows = checklist_rows();
  // If the table were not recognised there would be few rows or none, and the loop below would
  // pass without testing anything.
  ASSERT_GE(rows.size(), 20u);
  for (const auto& [mistake, codes] : rows) {
    SCOPED_TRACE(mistake);
    // This row concerns a bitmap, and the examples replace text files, so just its code is
    // compared here.
    if (mistake == "anti-aliased painting") {
      EXPECT_EQ(codes, std::vector<std::string>{"B002"});
      continue;
    }
    const auto examples = kExamples.find(mistake);
    // A row added to the guide without an example in kExamples fails here.
    ASSERT_NE(examples, kExamples.end()) << "no example for this row";
    std::vector<std::string> tried;
    for (const Example& e : examples->second) {
      tried.push_back(e.code);
      TempDir dir;
      write_world(dir);
      dir.write(e.file, e.text);
      const std::vector<Finding> found = problems(dir.path());
      // The code has to turn up in the file that holds the mistake; the same code reported for
      // another file does not count.
      const bool seen = std::any_of(found.begin(), found.end(), [&](const Finding& f) {
        return f.code == e.code && f.file == made(dir, e.file);
      });
      EXPECT_TRUE(seen) << e.code << "\n" << listing(found);
    }
    // Sets are compared, so order does not matter and two examples may share a code, as the two
    // for T005 do. A code that the row names without an example fails, and so does an example
    // whose code the row lacks.
    std::set<std::string> row_codes(codes.begin(), codes.end());
    EXPECT_EQ(row_codes, std::set<std::string>(tried.begin(), tried.end()));
  }
}

}  // namespace checklist

}  // namespace
}  // namespace terravel
