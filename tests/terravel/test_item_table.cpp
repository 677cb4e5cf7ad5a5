/*
 * Checks the item table reader against small scripts held in memory: the grammar, the ways a text
 * may stop early, and a file that can't be opened. Most tests pass their text through one helper
 * that wraps it as a TableText, then compare the blocks, their weighted choices and the parts of
 * each choice. A list's size is asserted before its elements are indexed, so a short result ends
 * the test instead of reading past the end. The last test passes a directory instead, and the
 * reader opens the file itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "scripts/item_table.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

ItemTable read_table(const std::string& text) {
  return read_item_table(TableText{text, "scripts/items.txt"});
}

void expect_part(const ItemPart& p, std::int32_t tile, std::int32_t z, std::int32_t hue,
                 std::int32_t dx, std::int32_t dy) {
  EXPECT_EQ(p.tile, tile);
  EXPECT_EQ(p.z_offset, z);
  EXPECT_EQ(p.hue, hue);
  EXPECT_EQ(p.dx, dx);
  EXPECT_EQ(p.dy, dy);
}

TEST(ItemTable, ReadsBlocksChoicesAndPartsUpToEachTerminator) {
  // Weights and z offsets are decimal, while colours, tiles and hues are hexadecimal, with 0x
  // optional on colours and tiles: weight 10 is ten, but hue A is 10 and tile 0x1b is 27.
  const ItemTable t = read_table(
      "Item rules of the eastern isles\r\n"
      "// meadow\r\n"
      "00aa00\r\n"
      "5 0C9E 0 0 0 0 / birch\r\n"
      "10\t0ca0 2 1 0 0   0CA1 20 0 0 -1 /two tiles\r\n"
      "7 / a choice without parts\r\n"
      "# swamp: any header that cannot begin a decimal number\r\n"
      "0x0000FF\r\n"
      "1 0x1b -3 A 2 -2/");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].colour, 0x00AA00);
  ASSERT_EQ(t[0].choices.size(), 3u);
  EXPECT_EQ(t[0].choices[0].weight, 5);
  ASSERT_EQ(t[0].choices[0].parts.size(), 1u);
  expect_part(t[0].choices[0].parts[0], 0x0C9E, 0, 0, 0, 0);
  EXPECT_EQ(t[0].choices[1].weight, 10);
  ASSERT_EQ(t[0].choices[1].parts.size(), 2u);
  expect_part(t[0].choices[1].parts[0], 0x0CA0, 2, 1, 0, 0);
  expect_part(t[0].choices[1].parts[1], 0x0CA1, 20, 0, 0, -1);
  EXPECT_EQ(t[0].choices[2].weight, 7);
  EXPECT_TRUE(t[0].choices[2].parts.empty());
  EXPECT_EQ(t[1].colour, 0xFF);
  ASSERT_EQ(t[1].choices.size(), 1u);
  ASSERT_EQ(t[1].choices[0].parts.size(), 1u);
  expect_part(t[1].choices[0].parts[0], 0x1B, -3, 0xA, 2, -2);
}

TEST(ItemTable, TheEndOfTheFileInsideAChoiceEndsTheTable) {
  for (const char* tail : {"", "\n", "\n\n  "}) {
    const ItemTable t = read_table(std::string("title\n/ hdr\n123\n4 0C9E 1 2 3 4") + tail);
    ASSERT_EQ(t.size(), 1u) << '"' << tail << '"';
    ASSERT_EQ(t[0].choices.size(), 1u);
    EXPECT_EQ(t[0].choices[0].weight, 4);
    ASSERT_EQ(t[0].choices[0].parts.size(), 1u);
    expect_part(t[0].choices[0].parts[0], 0x0C9E, 1, 2, 3, 4);
  }
  // A block whose header is followed by nothing but a weight.
  const ItemTable t = read_table("title\n/ hdr\n123\n4");
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0].choices.size(), 1u);
  EXPECT_TRUE(t[0].choices[0].parts.empty());
}

// The slash after the 4 leaves that part's four remaining fields at 0.
TEST(ItemTable, AChoiceLineWithoutTerminatorRunsOnIntoTheNextLine) {
  const ItemTable t = read_table("title\n/ hdr\nFF\n3 10 0 0 0 0\n4 / next\n/ hdr 2\nEE\n1 /\n");
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(t[0].choices.size(), 1u);  // "4" became a tile of the first choice
  ASSERT_EQ(t[0].choices[0].parts.size(), 2u);
  expect_part(t[0].choices[0].parts[1], 0x4, 0, 0, 0, 0);
  EXPECT_EQ(t[1].colour, 0xEE);
}

TEST(ItemTable, EmptyFilesAndLoneTitlesGiveAnEmptyTable) {
  EXPECT_TRUE(read_table("").empty());
  EXPECT_TRUE(read_table("title only\n").empty());
  // This header lacks the newline that the trailing header in the next test has, and no block is
  // made for it.
  EXPECT_TRUE(read_table("title\n/ a header on the last line").empty());
}

TEST(ItemTable, AHeaderWithoutColourAtTheEndMakesAnEmptyBlockOfColourZero) {
  ::testing::internal::CaptureStderr();
  const ItemTable t = read_table("title\n/ hdr\nFF\n1 2 0 0 0 0 /\n/ trailing header\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].colour, 0);
  EXPECT_TRUE(t[1].choices.empty());
  EXPECT_NE(err.find("items.txt:6: warning: "), std::string::npos) << err;
}

TEST(ItemTable, AMissingFileTakesTheErrorPath) {
  TempDir dir;
  try {
    read_item_table(dir / "scripts");
    // FAIL returns from the test, so it is reached only when the read throws nothing.
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open items.txt.");
  }
}

}  // namespace
}  // namespace terravel
