/*
 * Feeds small colour and texture tables through read_colour_tokens and checks the colour each tile
 * id ends up with. The three colour tables become one ordered list of records pairing a texture
 * group with a colour. The texture groups then pass those colours on to their tile ids, and the
 * smoothing rules colour ids that no group has claimed. Since an earlier entry beats a later one
 * throughout, the order of tables and lines is part of what is tested. Most tests change one text
 * in Tables and call build; the last ones check the reset and the reading from a directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "scripts/colour_tokens.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

constexpr std::int32_t kSand = 0xD0C080;
constexpr std::int32_t kGrass = 0x00A000;
constexpr std::int32_t kWater = 0x0000C0;
constexpr std::int32_t kShore = 0x80FFFF;
constexpr std::int32_t kRock = 0x606060;
constexpr std::int32_t kLava = 0xFF3000;

// One mountain record: title, colour and group, top colour (and group), seven ranges.
std::string mountain(const std::string& colour_and_group, const std::string& top) {
  // The ranges may be written with a space or a dash, so one of the seven uses "10-20" to keep
  // both forms covered. Callers pass colour and group as one string, such as "606060 20".
  return "Mountain record\n" + colour_and_group + " 0\n" + top +
         "\n0 5\n5 10\n10-20\n20 30\n30 40\n40 50\n50 60\n";
}

// A smoothing rule with its own colour, other colour, mode and twelve slots.
std::string smoothing(const std::string& colours, const std::string& slots) {
  // The slots string has to hold twelve entries, because the reader counts entries and not lines.
  // An entry may be a pair such as "21,22".
  return "Rule title\n--------\n" + colours + "\n" + slots + "\n========\n";
}

// The defaults give five colour records: two area, two coast and one mountain. The record counts
// expected below build on this. Tile ids are hexadecimal, so "11" in texture_area is tile 0x11,
// while group numbers are decimal. With texture_smooth empty, only the texture groups decide
// tiles.
struct Tables {
  std::string area = "D0C080 5 0 3 sand\n00A000 6 1 4 grass\n";
  std::string coast = "0000C0 10 -5 -5 water\n80FFFF 11 -2 0 shore of the water\n";
  std::string mntn = mountain("606060 20", "0");
  std::string texture_area = "\nSand\n5 2 10 11\nGrass\n6 2 11 12\n";
  std::string texture_smooth;
};

// Builds the token table from the given tables the way the colour job does;
// `console` receives what it prints, with the job's line after the records.
ColourTokens build(const Tables& t, std::string* console = nullptr) {
  ColourTokens tokens;
  ::testing::internal::CaptureStdout();
  // The texts are passed in reading order, which also decides who wins when two tables name the
  // same tile or group. The callback runs between the colour tables and the texture tables, and
  // its printed line lets a test check that moment.
  read_colour_tokens(tokens,
                     {{t.area, "scripts/color_area.txt"},
                      {t.coast, "scripts/color_coast.txt"},
                      {t.mntn, "scripts/color_mntn.txt"},
                      {t.texture_area, "scripts/texture_area.txt"},
                      {t.texture_smooth, "scripts/texture_smooth.txt"}},
                     [] { std::printf("(records read)\n"); });
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (console) *console = out;
  return tokens;
}

std::int32_t token(const ColourTokens& tokens, int id) {
  return tokens.token_table[static_cast<std::size_t>(id)];
}

TEST(ColourRecords, ReadInTableOrderWithCoastPairsTakingTheirFirstColour) {
  Tables t;
  // The second mountain has a top colour with a group of its own, 22. It must add no record, so
  // the expected list ends with group 21.
  t.mntn = mountain("606060 20", "0") + mountain("ff3000 21", "FFFFFF 22");
  std::string console;
  const ColourTokens tokens = build(t, &console);
  // Group 11 is written with 80FFFF but expected as water: it is the second line of a coast pair
  // and takes the colour of the first.
  const std::vector<std::pair<int, int>> expected = {{5, kSand},   {6, kGrass}, {10, kWater},
                                                     {11, kWater}, {20, kRock}, {21, kLava}};
  ASSERT_EQ(tokens.colour_records.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tokens.colour_records[i].group, expected[i].first) << i;
    EXPECT_EQ(tokens.colour_records[i].colour, expected[i].second) << i;
  }
  EXPECT_EQ(tokens.coast_colours[0], kWater);
  EXPECT_EQ(tokens.coast_colours[1], kCoastListEnd);
  EXPECT_EQ(console,
            "SYS|Read Color Data...\n"
            "SYS|Reading color_area.txt...\n"
            "SYS|Reading color_coast.txt...\n"
            "SYS|Reading color_mntn.txt...\n"
            "(records read)\n"
            "SYS|Reading texture_area.txt...\n"
            "SYS|Reading texture_smooth.txt...\n");
}

TEST(ColourRecords, CrLfFilesReadLikeLfFiles) {
  Tables t;
  t.area = "D0C080 5 0 3 sand\r\n00A000 6 1 4 grass\r\n";
  t.mntn =
      "Mountain record\r\n606060 20 0\r\n0\r\n0 5\r\n5 10\r\n10-20\r\n20 30\r\n30 40\r\n"
      "40 50\r\n50 60\r\nSecond\r\nff3000 21 0\r\n0\r\n0 5\r\n5 10\r\n10-20\r\n20 30\r\n"
      "30 40\r\n40 50\r\n50 60\r\n";
  const ColourTokens tokens = build(t);
  // Two records from each of the three tables. A carriage return left unread would shift the later
  // fields, so the last record's group is checked as well.
  ASSERT_EQ(tokens.colour_records.size(), 6u);
  EXPECT_EQ(tokens.colour_records[1].colour, kGrass);
  EXPECT_EQ(tokens.colour_records[5].group, 21);
}

TEST(ColourRecords, AColourTableCommentLongerThan28CharactersIsReadAsTheNextRecord) {
  Tables t;
  // 28 characters after the fourth value fit; the 29-character read of a
  // longer comment leaves its tail to be read as a record.
  t.area = "D0C080 5 0 3" + std::string(28, '.') + "\n" + "00A000 6 1 4 " + std::string(28, '.') +
           "BEEF 7 0 0\n";
  const ColourTokens tokens = build(t);
  // Three area records, two coast and one mountain: the tail "BEEF 7 0 0" counts as the third area
  // record.
  ASSERT_EQ(tokens.colour_records.size(), 6u);
  EXPECT_EQ(tokens.colour_records[1].colour, kGrass);
  EXPECT_EQ(tokens.colour_records[2].group, 7);
  EXPECT_EQ(tokens.colour_records[2].colour, 0xBEEF);
  EXPECT_EQ(tokens.colour_records[3].colour, kWater);
}

TEST(ColourRecords, OnlyTheFirstTenCoastPairsKeepTheirColourWithAWarning) {
  Tables t;
  t.coast.clear();
  for (int pair = 0; pair < 12; ++pair) {
    char first[32];
    // The first colour of a pair is its number times 0x100, printed in hex, so each pair can be
    // told apart: pair 1 gives 100 and pair 12 gives C00. The second line is always ABCDEF, a
    // value that must not show up in the results.
    std::snprintf(first, sizeof first, "%X %d 0 0\n", (pair + 1) * 0x100, 30 + pair);
    t.coast += first + std::string("ABCDEF 99 0 0\n");
  }
  ::testing::internal::CaptureStderr();
  // build captures only stdout, so the stderr capture can stay open around it.
  const ColourTokens tokens = build(t);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (int pair = 0; pair < 10; ++pair)
    EXPECT_EQ(tokens.coast_colours[static_cast<std::size_t>(pair)], (pair + 1) * 0x100);
  EXPECT_NE(err.find("color_coast.txt:22: warning: more than 10 coast pairs"), std::string::npos)
      << err;
  // Every record still counts: 2 area, 24 coast, 1 mountain.
  ASSERT_EQ(tokens.colour_records.size(), 27u);
  // Index 25 is the second line of pair 12, after 2 area and 23 coast records.
  EXPECT_EQ(tokens.colour_records[25].colour, 0xC00);  // pair 12 keeps its own first colour
}

TEST(ColourRecords, AValueThatCannotBeReadKeepsTheOneBeforeEvenFromTheTableBefore) {
  Tables t;
  t.coast = "0000C0 x\n";  // no group: the last one of color_area.txt stays
  ::testing::internal::CaptureStderr();
  const ColourTokens tokens = build(t);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Two area records, the single coast record and one mountain: the unreadable group does not drop
  // its record.
  ASSERT_EQ(tokens.colour_records.size(), 4u);
  EXPECT_EQ(tokens.colour_records[2].colour, kWater);
  EXPECT_EQ(tokens.colour_records[2].group, 6);
  EXPECT_NE(err.find("color_coast.txt:1: warning: the colour extraction expected a texture group"),
            std::string::npos)
      << err;
}

TEST(ColourRecords, MoreThanAHundredRecordsAllCount) {
  Tables t;
  t.area.clear();
  // The same kind of digits is read in two ways: the colour as hex, the group as decimal. The last
  // line, "120 119 0 0", therefore gives group 119 the colour 0x120, which tile 7 must receive.
  for (int i = 0; i < 120; ++i)
    t.area += std::to_string(i + 1) + " " + std::to_string(i) + " 0 0\n";
  t.texture_area = "\nLast group\n119 1 7\n";
  const ColourTokens tokens = build(t);
  EXPECT_EQ(tokens.colour_records.size(), 123u);
  EXPECT_EQ(token(tokens, 7), 0x120);
}

TEST(TokenTable, TheFirstTableThatNamesATileDecidesItsColour) {
  Tables t;
  // Group 9 is named by no colour record; groups 5 and 6 share tile 11.
  t.texture_area = "\nSand\n5 2 10 11\nGrass\n6 2 11 12\nNobody's\n9 3 0x13 12 1c\n";
  // Tile 12 belongs to a group already, tile 20 and both values of slot 1 only to the rule.
  t.texture_smooth = smoothing("FF00FF 00A000 1", "12 21,22 20 0 0 0 0 0 0 0 0 0") +
                     smoothing("0000FF 0 0", "20 30 0 0 0 0 0 0 0 0 0 31");
  const ColourTokens tokens = build(t);
  EXPECT_EQ(token(tokens, 0x10), kSand);
  EXPECT_EQ(token(tokens, 0x11), kSand);  // the entry nearer the top of the file
  // Group 9 and the first smoothing rule name tile 0x12 too, but group 6 comes before both.
  EXPECT_EQ(token(tokens, 0x12), kGrass);
  EXPECT_EQ(token(tokens, 0x13), unmapped_group_colour);
  EXPECT_EQ(token(tokens, 0x1C), unmapped_group_colour);
  EXPECT_EQ(token(tokens, 0x20), 0xFF00FF);  // first rule wins over the second
  EXPECT_EQ(token(tokens, 0x21), 0xFF00FF);
  EXPECT_EQ(token(tokens, 0x22), 0xFF00FF);
  EXPECT_EQ(token(tokens, 0x30), 0x0000FF);
  EXPECT_EQ(token(tokens, 0x31), 0x0000FF);
  EXPECT_EQ(token(tokens, 0), 0xFF00FF);  // the zeros of the empty slots are tile 0
  EXPECT_EQ(token(tokens, 0x14), undecided_colour);
  EXPECT_EQ(token(tokens, 4095), undecided_colour);
}

TEST(TokenTable, AGroupTakesItsColourFromTheFirstRecordNamingIt) {
  Tables t;
  // Group 5 is named twice here and again by a mountain, so the test covers a repeat within one
  // table and one across tables.
  t.area = "D0C080 5 0 3\n00A000 5 0 3\n";
  t.coast = "0000C0 6 0 0\n80FFFF 7 0 0\n";
  t.mntn = mountain("606060 5", "0") + mountain("ff3000 6", "0") + mountain("ABCDEF 8", "0");
  t.texture_area = "\nFive\n5 1 50\nSix\n6 1 60\nSeven\n7 1 70\nEight\n8 1 80\n";
  const ColourTokens tokens = build(t);
  EXPECT_EQ(token(tokens, 0x50), kSand);
  EXPECT_EQ(token(tokens, 0x60), kWater);
  EXPECT_EQ(token(tokens, 0x70), kWater);  // the second line of the coast pair
  EXPECT_EQ(token(tokens, 0x80), 0xABCDEF);
}

TEST(TokenTable, IdsOutsideTheTableChangeNothing) {
  Tables t;
  // 0x1000 is 4096, one past the last id 4095, and -1 lies below the range. The valid 10 stands
  // between them to show that a rejected id does not end the group's list.
  t.texture_area = "\nBig ids\n5 4 1000 FFFF 10 -1\n";
  t.texture_smooth = smoothing("FF00FF 0 0", "1000 2000,3000 0x1FFF 0 0 0 0 0 0 0 0 0");
  const ColourTokens tokens = build(t);
  EXPECT_EQ(token(tokens, 0x10), kSand);
  // Counting over the whole table catches an id that was wrapped instead of ignored: FFFF cut to
  // twelve bits would colour tile 0xFFF and make the count 3.
  int decided = 0;
  for (int id = 0; id < kTokenCount; ++id) decided += token(tokens, id) != undecided_colour;
  EXPECT_EQ(decided, 2);  // 0x10 and tile 0
}

TEST(TokenTable, ASecondValueInSlot11SkipsTheRestOfItsLine) {
  Tables t;
  t.texture_area = "\n";
  // The first rule spreads its slots over three lines, 3 + 5 + 4 entries. The rules after it check
  // that reading resumes at the next title, whether slot 11 holds a pair or a single value.
  t.texture_smooth = smoothing("FF00FF 00A000 2", "0 0 0\n0 0 0 0 0\n0 0 0 40,41  trailing words") +
                     smoothing("00FFFF 0 -1", "50 0 0 0 0 0 0 0 0 0 0 51,0") +
                     smoothing("FFFF00 0 0", "60 0 0 0 0 0 0 0 0 0 0 61");
  const ColourTokens tokens = build(t);
  EXPECT_EQ(token(tokens, 0x40), 0xFF00FF);
  EXPECT_EQ(token(tokens, 0x41), 0xFF00FF);
  EXPECT_EQ(token(tokens, 0x50), 0x00FFFF);
  EXPECT_EQ(token(tokens, 0x51), 0x00FFFF);
  EXPECT_EQ(token(tokens, 0x60), 0xFFFF00);
  EXPECT_EQ(token(tokens, 0x61), 0xFFFF00);
}

TEST(TokenTable, TheSmoothingFreeLinesHoldAtMost23Characters) {
  Tables t;
  t.texture_area = "\n";
  const std::string slots = "0 0 0 0 0 0 0 0 0 0 0 0";
  // substr(2) drops the first "0 ", so 70 or 71 plus the eleven remaining zeros still makes twelve
  // slots.
  t.texture_smooth = std::string(23, 'a') + "\n--\n00FFFF 0 0\n70 " + slots.substr(2) + "\n==\n" +
                     std::string(24, 'b') + "\n--\nFFFF00 0 0\n71 " + slots.substr(2) + "\n==\n";
  const ColourTokens tokens = build(t);
  EXPECT_EQ(token(tokens, 0x70), 0x00FFFF);
  // The second rule is read one line late: its "--" becomes the own colour's line.
  EXPECT_NE(token(tokens, 0x71), 0xFFFF00);
}

TEST(TokenTable, ResettingMakesEveryTileUndecided) {
  ColourTokens tokens;
  EXPECT_EQ(token(tokens, 3), 0);  // a process starts with zeros
  // A value other than the end marker, so the loop below can tell that the reset also clears the
  // coast list.
  tokens.coast_colours[0] = 5;
  reset_colour_tokens(tokens);
  for (int id = 0; id < kTokenCount; ++id) ASSERT_EQ(token(tokens, id), undecided_colour);
  for (std::int32_t c : tokens.coast_colours) EXPECT_EQ(c, kCoastListEnd);
}

// The console shows how far the reading came: texture_smooth.txt is announced
// only once it is open.
TEST(TokenTable, AMissingTableTakesTheCommonErrorPath) {
  // Each expected text extends the one before by the line announced next, so a missing table's
  // output ends with its own line, except for texture_smooth.txt.
  const std::string area = "SYS|Read Color Data...\nSYS|Reading color_area.txt...\n";
  const std::string coast = area + "SYS|Reading color_coast.txt...\n";
  const std::string mntn = coast + "SYS|Reading color_mntn.txt...\n";
  const std::string texture_area = mntn + "SYS|Reading texture_area.txt...\n";
  const std::pair<const char*, std::string> cases[] = {{"color_area.txt", area},
                                                       {"color_coast.txt", coast},
                                                       {"color_mntn.txt", mntn},
                                                       {"texture_area.txt", texture_area},
                                                       {"texture_smooth.txt", texture_area}};
  for (const auto& [missing, console] : cases) {
    TempDir dir;
    // The other tables are written empty, which is no error, so reading gets as far as the missing
    // one.
    for (const auto& [name, unused] : cases)
      if (std::string(name) != missing) dir.write(std::string("scripts/") + name, "");
    ColourTokens tokens;
    ::testing::internal::CaptureStdout();
    try {
      read_colour_tokens(tokens, dir / "scripts");
      // ADD_FAILURE records the failure and carries on, so the stdout capture is still ended below
      // before the next case starts another.
      ADD_FAILURE() << "no error for " << missing;
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("\nError: Can't open ") + missing + ".");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), console) << missing;
  }
}

}  // namespace
}  // namespace terravel
