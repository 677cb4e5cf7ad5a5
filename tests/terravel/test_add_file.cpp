/*
 * Checks apply_add_file, which patches a world's tile and altitude grids from a text file of
 * records: a hexadecimal tile, then decimal x, y and z. Two tests give single tokens to the two
 * parsers; the others go through run_patch and compare the count on stdout, the messages on stderr
 * and the cells. Records follow the stream of tokens, not the lines, so many cases turn on where
 * one record ends and the next begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/add_file.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::make_world;
using testing::TempDir;

constexpr const char* kSeparator = "---------------------------------------\n";

// Each character shifts the value one decimal place, and one that is no digit adds nothing: 12a
// gives 1, 12, 120. A '-' negates the result even at the end, so 5- is -50. The value wraps at 32
// bits, which makes 4294967296 zero.
TEST(AddFileTokens, DecimalTokensTakeEveryOtherCharacterAsZero) {
  const struct {
    const char* token;
    std::int32_t value;
  } cases[] = {
      {"0", 0},   {"4095", 4095}, {"12a", 120},      {"1.5", 105},
      {"-5", -5}, {"5-", -50},    {"-5-", -50},      {"+7", 7},
      {"", 0},    {"abc", 0},     {"4294967296", 0}, {"2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dec_token(c.token), c.value) << c.token;
}

// A character that is no hex digit still shifts in a zero: 1A3h gives 0x1A30, while the x of 0x1A3
// shifts nothing but zeros. Unlike in the decimal parser, a '-' negates only when it leads.
TEST(AddFileTokens, HexTokensShiftForEveryCharacter) {
  const struct {
    const char* token;
    std::int32_t value;
  } cases[] = {
      {"1A3", 0x1A3},   {"1a3", 0x1A3},
      {"0x1A3", 0x1A3}, {"1A3h", 0x1A30},
      {"-1", -1},       {"-1A3", -0x1A3},
      {"1-", 0x10},                                 // a '-' that does not lead is only a zero digit
      {"FFFF", 0xFFFF}, {"123456789", 0x23456789},  // the ninth digit pushes the first out
      {"FFFFFFFF", -1}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_token(c.token), c.value) << c.token;
}

struct Console {
  std::string out, err;
};

// With create false the file is left out, but its path is still passed on. Capture has to begin
// before the call, or the count and the warnings would be lost to the test.
Console run_patch(World& w, const std::string& content, bool create = true) {
  TempDir dir;
  if (create) dir.write("addfiles/addfile.dat", content);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  apply_add_file(w, dir / "addfiles/addfile.dat");
  Console r;
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

std::string changed(int n) {
  return std::string(kSeparator) + "Tiles changed: " + std::to_string(n) + "\n";
}

TEST(AddFile, AppliesRecordsTheWayTheTokensFall) {
  auto w = make_world();
  w->tile.at(1, 2) = 77;
  w->z.set(1, 2, 9);
  for (int x = 100; x <= 103; ++x) w->tile.at(x, 200) = 55;
  const std::vector<std::string> lines = {
      "1A3 100 200 5\r",              // 1: applied
      "-1 101 200 5\r",               // 2: negative tile: read, not applied
      "8000 102 200 5",               // 3
      "FFFF 103 200 5",               // 4
      "10000 104 200 5",              // 5: low 16 bits: tile 0
      "2 105 200 200",                // 6: z -56
      "3 106 200 -20",                // 7
      "##############",               // 8: comment
      "########## add",               // 9: the word after the marker is a tile token
      "120 200 3",                    // 10: ... of a record that ends here
      "4 107 200 0 abc",              // 11: a short note is ignored
      "5 108 200 0 harbourlightace",  // 12: only " harbourl" is taken with the line
      "1 2 3",                        // 13: "ightace" 1 2 3 is a record
      "6 110 200 1",                  // 14
      "7 110 200 2",                  // 15: the later record wins
      "1 6144 0 0",                   // 16: outside the map
      "1 0 -1 0",                     // 17: outside the map
      "9 1 2",                        // 18: cut short by the end of the file
  };
  std::string content;
  for (const auto& l : lines) content += l + "\n";
  const Console r = run_patch(*w, content);
  EXPECT_EQ(r.out, changed(10));

  EXPECT_EQ(w->tile.at(100, 200), 0x1A3);
  EXPECT_EQ(w->z.at(100, 200), 5);
  for (int x = 101; x <= 103; ++x) EXPECT_EQ(w->tile.at(x, 200), 55) << x;
  // The record says 5, but a tile that is not applied leaves the altitude alone too.
  EXPECT_EQ(w->z.at(101, 200), 0);
  EXPECT_EQ(w->tile.at(104, 200), 0);
  EXPECT_EQ(w->z.at(104, 200), 5);
  EXPECT_EQ(w->tile.at(105, 200), 2);
  // 200 wraps as a signed byte: 200 - 256 = -56.
  EXPECT_EQ(w->z.at(105, 200), -56);
  EXPECT_EQ(w->z.at(106, 200), -20);
  EXPECT_EQ(w->tile.at(120, 200), 0xADD);
  EXPECT_EQ(w->z.at(120, 200), 3);
  EXPECT_EQ(w->tile.at(107, 200), 4);
  EXPECT_EQ(w->tile.at(108, 200), 5);
  EXPECT_EQ(w->tile.at(1, 2), 0xACE);
  EXPECT_EQ(w->z.at(1, 2), 3);
  EXPECT_EQ(w->tile.at(110, 200), 7);
  EXPECT_EQ(w->z.at(110, 200), 2);
  EXPECT_EQ(w->tile.at(9, 1), 0);
  EXPECT_EQ(w->tile.at(0, 0), 0);

  EXPECT_NE(r.err.find("addfile.dat:16: warning: the cell (6144, 0) lies outside the map"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("addfile.dat:17: warning: the cell (0, -1) lies outside the map"),
            std::string::npos);
  EXPECT_NE(r.err.find("addfile.dat:18: warning: the record is cut short"), std::string::npos);
  EXPECT_NE(r.err.find("addfile.dat"), std::string::npos);
}

TEST(AddFile, TheRestOfTheLineIsNineCharactersAtMost) {
  auto w = make_world();
  // The read takes the blank and eight characters of note; a ninth character
  // begins the next record.
  const Console r = run_patch(*w, "1 10 10 0 12345678\n2 11 10 0 123456789 12 10 0\n");
  EXPECT_EQ(r.out, changed(3));
  EXPECT_EQ(w->tile.at(10, 10), 1);
  EXPECT_EQ(w->tile.at(11, 10), 2);
  // The second note leaves its 9 over, which becomes the tile of a record 9 12 10 0, the third one
  // counted.
  EXPECT_EQ(w->tile.at(12, 10), 9);
}

TEST(AddFile, FilesWithoutRecordsChangeNothing) {
  for (const char* content :
       {"", "\n  \n", "##########", "##########\n", "#####################\r\n"}) {
    auto w = make_world();
    const Console r = run_patch(*w, content);
    EXPECT_EQ(r.out, changed(0)) << content;
    // No record has begun, so there is none to be reported as cut short.
    EXPECT_EQ(r.err, "") << content;
  }
}

TEST(AddFile, TrailingWhiteSpaceAfterTheLastRecordIsHarmless) {
  for (const char* content : {"1 3 4 5", "1 3 4 5\n", "1 3 4 5 \n\n  \t", "1 3 4 5 note"}) {
    auto w = make_world();
    const Console r = run_patch(*w, content);
    EXPECT_EQ(r.out, changed(1)) << content;
    // A record is complete once its z is read; neither a line end nor a note has to follow.
    EXPECT_EQ(r.err, "") << content;
    EXPECT_EQ(w->tile.at(3, 4), 1);
    EXPECT_EQ(w->z.at(3, 4), 5);
  }
}

TEST(AddFile, AMissingFileAppliesNothingWithANote) {
  auto w = make_world();
  const Console r = run_patch(*w, "", false);
  EXPECT_EQ(r.out, changed(0));
  EXPECT_NE(r.err.find("addfile.dat"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace terravel
