/*
 * Feeds small tables to the readers of the texture, items and coast smoothing rules and checks the
 * records that come back. Most tests pass the text in memory with a file name, which then appears
 * in the warnings; the missing-file tests pass an empty folder instead. A record is two free
 * lines, a run of hexadecimal colours and slots that may be spread over lines, and a closing line.
 * Because the reader goes by position and not by keywords, many cases check whether the record
 * after an odd one is still read in step.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "scripts/coast_rules.h"
#include "scripts/smoothing_tables.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

// One whole record: title, separator, own colours, other colours, mode, twelve slots, closing
// line. The title with its line end is 14 characters long, and a test below skips it with
// `kOneLine + 14`, so changing the title means changing that number.
constexpr const char* kOneLine =
    "Grass to sand\n"
    "-------------\n"
    "A0A0A0,C0C0C0 0000B0,00D0D0 1 101 102 103 104 105 106 107 108 109 10A 10B 10C\n"
    "=============\n";

// Expects slots that count up from base + 1 with no second value. With base 0x100, slot 0 is 0x101
// and slot 11 is 0x10C. A slot written without a comma, or with `,0`, has second value 0.
void expect_slots(const std::array<Slot, 12>& slots, std::int32_t base) {
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(slots[static_cast<std::size_t>(i)].first, base + 1 + i) << "slot " << i;
    EXPECT_EQ(slots[static_cast<std::size_t>(i)].second, 0) << "slot " << i;
  }
}

// Holds the values of kOneLine. Tests place that record first or second in a table and use this to
// see that it was read whole, so both must change together.
void expect_first_record(const TextureSmoothRule& r) {
  EXPECT_EQ(r.own_colours, (std::vector<std::int32_t>{0xA0A0A0, 0xC0C0C0}));
  EXPECT_EQ(r.other_colours, (std::vector<std::int32_t>{0x0000B0, 0x00D0D0}));
  EXPECT_EQ(r.mode, 1);
  expect_slots(r.tile_slots, 0x100);
}

TextureSmoothRules read_texture(const std::string& text) {
  return read_texture_smooth_rules(TableText{text, "texture_smooth.txt"});
}

ItemsSmoothRules read_items(const std::string& text) {
  return read_items_smooth_rules(TableText{text, "items_smooth.txt"});
}

CoastRules read_coast(const std::string& text) {
  return read_coast_rules(TableText{text, "ite_tex_coast.txt"});
}

// All layouts hold the values of kOneLine, so one expectation serves them all. A comma joins
// values even across blanks and a line end, and the end of the text may stand in for the closing
// line.
TEST(TextureSmoothTable, LayoutOfValuesDoesNotMatter) {
  const char* layouts[] = {
      kOneLine,
      // colours on their own lines, slots over three lines, no closing line
      "Grass to sand\n-------------\n"
      "A0A0A0,C0C0C0\n"
      "0000B0,00D0D0 1\n"
      "101 102 103 104\n105 106 107 108\n109 10A 10B 10C\n",
      // blanks and line ends after commas, CR LF line ends, 0x prefixes, lower case
      "Grass to sand\r\n-------------\r\n"
      "a0a0a0, \tC0C0C0 0x0000B0,\r\n  00d0d0\t+1 101 102 103 104 105 106 107 108 109 10a 10b "
      "10C\r\n"
      "=============\r\n",
  };
  for (const char* text : layouts) {
    SCOPED_TRACE(text);
    const auto rules = read_texture(text);
    ASSERT_EQ(rules.size(), 1u);
    expect_first_record(rules[0]);
  }
}

// `101,901` is one slot with a second value, and so is `102, 902` despite the blank. If the blank
// split the pair, 902 would become slot 2 and push the others along; slot 2 having no second value
// guards against that.
TEST(TextureSmoothTable, SecondValuesOfSlots) {
  const auto rules = read_texture(
      "T\n-\nA0A0A0 0 -1 101,901 102, 902 103 104 105 106 107 108 109 10A 10B 10C\n=\n");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].mode, -1);
  EXPECT_EQ(rules[0].other_colours, std::vector<std::int32_t>{0});
  EXPECT_EQ(rules[0].tile_slots[0].second, 0x901);
  EXPECT_EQ(rules[0].tile_slots[1].second, 0x902);
  EXPECT_EQ(rules[0].tile_slots[2].second, 0);
}

TEST(TextureSmoothTable, SecondValueOfSlotElevenSkipsTheRestOfItsLine) {
  // Whether the second value is 0 or not, the rest of the line goes and the
  // next record is read in step.
  for (const char* second : {"90C", "0"}) {
    SCOPED_TRACE(second);
    // The words after the last slot are not numbers, and a full kOneLine follows the closing line.
    // That second record comes out right only if exactly the rest of this line is dropped.
    const std::string text = std::string(
                                 "Grass to sand\n-------------\n"
                                 "A0A0A0,C0C0C0 0000B0,00D0D0 1 "
                                 "101 102 103 104 105 106 107 108 109 10A 10B 10C,") +
                             second + " 55 66 words\n=============\n" + kOneLine;
    const auto rules = read_texture(text);
    ASSERT_EQ(rules.size(), 2u);
    // Parsed in base 16 like the table itself: "90C" gives 0x90C and "0" gives 0.
    EXPECT_EQ(rules[0].tile_slots[11].second, std::stoi(second, nullptr, 16));
    expect_first_record(rules[1]);
  }
}

TEST(TextureSmoothTable, FreeLineOfMoreThan98CharactersIsReadInPieces) {
  // The two sides of the limit: 98 characters and their line end fit in one piece, while 99
  // characters fill it and leave the line end behind for the next read.
  for (const std::size_t title : {98u, 99u}) {
    SCOPED_TRACE(title);
    const std::string text = std::string(title, 'x') + "\n" + (kOneLine + 14);  // own title
    ::testing::internal::CaptureStderr();
    const auto rules = read_texture(text);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(rules.empty());
    if (title == 98) {
      expect_first_record(rules[0]);
      EXPECT_EQ(err, "");
    } else {
      // The line end of the title is read as free line 2 and the separator as values.
      EXPECT_EQ(rules[0].own_colours, std::vector<std::int32_t>{0});
      EXPECT_NE(err.find("texture_smooth.txt:1: warning: a title or separator line holds more "
                         "than 98 characters"),
                std::string::npos)
          << err;
    }
  }
}

TEST(TextureSmoothTable, EmptyFileAndRecordCutShort) {
  EXPECT_TRUE(read_texture("").empty());

  ::testing::internal::CaptureStderr();
  // The second record ends after two of its twelve slots. It must be dropped with a message that
  // names the table, while the complete record before it stays.
  const auto rules = read_texture(std::string(kOneLine) + "Cut\n----\nA0A0A0 0000B0 1 101 102\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(rules.size(), 1u);
  expect_first_record(rules[0]);
  EXPECT_NE(err.find("texture_smooth.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("dropped"), std::string::npos) << err;
}

TEST(TextureSmoothTable, MissingFileTakesTheErrorPath) {
  TempDir dir;
  try {
    // The folder is empty, so opening fails. The error must be a FatalError whose text starts with
    // a line end and gives the file name without the folder.
    read_texture_smooth_rules(dir.path());
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open texture_smooth.txt.");
  }
}

// Items records go straight from one colour list to the slots. In the first, the written 0 after
// 20C also drops the `x` behind it, so the closing line is still found. The second ends right
// after its last digit, without a line end or closing line.
TEST(ItemsSmoothTable, RecordsWithOneColourListAndNoMode) {
  const auto rules = read_items(
      "Forest\n------\n228B22,2E8B57 201 202 203 204 205 206 207 208 209 20A 20B 20C,0 x\n"
      "======\n"
      "Rocks\n-----\n808080\n201 202 203 204 205,905 206 207 208 209 20A 20B 20C");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].own_colours, (std::vector<std::int32_t>{0x228B22, 0x2E8B57}));
  expect_slots(rules[0].item_slots, 0x200);
  EXPECT_EQ(rules[1].own_colours, std::vector<std::int32_t>{0x808080});
  EXPECT_EQ(rules[1].item_slots[4].second, 0x905);
  EXPECT_TRUE(read_items("").empty());
}

TEST(ItemsSmoothTable, MissingFileTakesTheErrorPath) {
  TempDir dir;
  EXPECT_THROW(read_items_smooth_rules(dir.path()), FatalError);
}

// Field order of a coast record: one own colour, the spare number, twelve item slots, the other
// colours, the mode, twelve tile slots. Item slots count from 201 and tile slots from 101, so
// swapped groups would be noticed.
constexpr const char* kCoastRecord =
    "Coast grass/water\n"
    "-----------------\n"
    "A0A0A0 7 201 202 203 204 205 206 207 208 209 20A 20B 20C 0000B0,00D0D0 1 "
    "101 102 103 104 105 106 107 108 109 10A 10B 10C\n"
    "=================\n";

// The second record differs in each field, so values carried over from the first would show. It
// puts its colour on a separate line, has second values at item slot 8 and tile slot 11, and ends
// without a closing line.
TEST(CoastTable, RecordFieldsInFileOrder) {
  const auto rules = read_coast(std::string(kCoastRecord) +
                                "Second\n------\n00B0B0\n0 301 302 303 304 305 306 307 308 "
                                "309,909 30A 30B 30C 0 -2 401 402 403 404 405 406 407 408 409 "
                                "40A 40B 40C,90C rest of line\n");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].own_colour, 0xA0A0A0);
  EXPECT_EQ(rules[0].spare, 7);
  expect_slots(rules[0].item_slots, 0x200);
  EXPECT_EQ(rules[0].other_colours, (std::vector<std::int32_t>{0x0000B0, 0x00D0D0}));
  EXPECT_EQ(rules[0].mode, 1);
  expect_slots(rules[0].tile_slots, 0x100);
  EXPECT_EQ(rules[1].own_colour, 0x00B0B0);
  EXPECT_EQ(rules[1].item_slots[8].second, 0x909);
  EXPECT_EQ(rules[1].other_colours, std::vector<std::int32_t>{0});
  EXPECT_EQ(rules[1].mode, -2);
  EXPECT_EQ(rules[1].tile_slots[11].second, 0x90C);
  EXPECT_TRUE(read_coast("").empty());
}

TEST(CoastTable, OnlyANonZeroSecondValueOfTileSlotElevenSkipsTheLine) {
  // Ends right after the comma of tile slot 11, so each case below supplies the second value
  // itself.
  const std::string head =
      "Coast grass/water\n-----------------\n"
      "A0A0A0 7 201 202 203 204 205 206 207 208 209 20A 20B 20C 0000B0,00D0D0 1 "
      "101 102 103 104 105 106 107 108 109 10A 10B 10C,";
  {
    // A second value of 90C takes the rest of its line with it. The line of equal signs then
    // closes the record, and the next one starts at its title.
    const auto rules = read_coast(head + "90C\n=================\n" + kCoastRecord);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].own_colour, 0xA0A0A0);
    EXPECT_EQ(rules[1].spare, 7);
  }
  {
    // A written 0 leaves the line end as the closing line: the real closing
    // line becomes the next title, and the next title the second free line,
    // so the separator line is read as values.
    ::testing::internal::CaptureStderr();
    const auto rules = read_coast(head + "0\n=================\n" + kCoastRecord);
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(rules.empty());
    EXPECT_EQ(rules[0].tile_slots[11].second, 0);
    ASSERT_EQ(rules.size(), 2u);
    // The shifted text still yields a second record. Only its difference from the real colour is
    // checked, since a separator line was read in its place.
    EXPECT_NE(rules[1].own_colour, 0xA0A0A0);
  }
}

}  // namespace
}  // namespace terravel
