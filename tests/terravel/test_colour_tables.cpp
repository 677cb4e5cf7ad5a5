#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "scripts/colour_tables.h"
#include "scripts/text_reader.h"
#include "test_support.h"

namespace terravel {
namespace {}  // namespace

void PrintTo(const ColorRule& r, std::ostream* os) {
  *os << std::hex << r.colour << std::dec << " " << r.group << " " << r.min_z << " " << r.max_z;
}

namespace {

struct Parsed {
  std::vector<ColorRule> rules;
  std::string warnings;
};

Parsed parse(const std::string& text) {
  TextReader in(text, "scripts/color_area.txt");
  ::testing::internal::CaptureStderr();
  Parsed p;
  p.rules = read_colour_list(in);
  p.warnings = ::testing::internal::GetCapturedStderr();
  return p;
}

TEST(ColourTables, RecordsInEveryWritingReadAlike) {
  const std::vector<ColorRule> expected = {
      {0x00FF00, 3, 0, 5}, {0x00FF00, 3, 0, 5}, {0x4080C0, 12, -5, -5}, {0xFFFFFFFF, -1, 5, 4}};
  const char* const files[] = {
      // Plain, 0x and lower case, a comment, a sign, min_z above max_z.
      "00FF00 3 0 5\n0x00ff00 3 0 5\n4080C0\t12\t-5 -5 deep water\n-1 -1 5 4\n",
      // The same without the final line break.
      "00FF00 3 0 5\n0x00ff00 3 0 5\n4080C0\t12\t-5 -5 deep water\n-1 -1 5 4",
      // CR LF, blank lines before, between and after records.
      "\r\n\r\n00FF00 3 0 5\r\n\r\n0X00FF00 +3 0 +5\r\n4080c0 12 -5 -5 deep water\r\n"
      "\r\n  -1 -1 5 4 x\r\n\r\n\r\n",
      // Numbers spread over lines; the comment is what follows the fourth one.
      "00FF00\n3\n0\n5\n00FF00 3\n  0 5 a comment\n4080C0\n12 -5\n-5 deep water\n-1 -1 5 4\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    const Parsed p = parse(text);
    EXPECT_EQ(p.rules, expected);
    EXPECT_EQ(p.warnings, "");
  }
  EXPECT_TRUE(parse("").rules.empty());
  EXPECT_TRUE(parse("\n\n  \n").rules.empty());
}

TEST(ColourTables, CommentsUpToTheLimitAndBeyond) {
  const std::string c98(98, 'c'), c99(99, 'c'), c140 = "x" + std::string(139, '0');
  // 98 characters and the line break are one comment read; a 99th character
  // leaves only the line break, which the next number skips. A longer comment
  // is skipped to its end with a warning instead of being read as a record.
  const Parsed p = parse("000001 1 1 1" + c98 + "\n000002 2 2 2" + c99 + "\n000003 3 3 3" + c140 +
                         "\n000004 4 4 4\n");
  EXPECT_EQ(p.rules,
            (std::vector<ColorRule>{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}}));
  EXPECT_NE(p.warnings.find("scripts/color_area.txt:3: warning: comment longer than 98 characters"),
            std::string::npos)
      << p.warnings;
  EXPECT_EQ(p.warnings.find("color_area.txt:1"), std::string::npos);
  EXPECT_EQ(p.warnings.find("color_area.txt:2"), std::string::npos);
}

TEST(ColourTables, BrokenLinesAreDroppedWithAWarning) {
  const Parsed p = parse(
      "# sand and grass\n"   // 1: not a colour
      "00FF00 3 0 5\n"       // 2
      "123456 x 0 5 oops\n"  // 3: a group that is no number
      "-\n"                  // 4: a sign and nothing after it
      "Beach 1 2 3\n"        // 5: "Bea" is a colour, "ch" no group
      "AABBCC 1 -2 4\n"      // 6
      "DDEEFF 2 1");         // 7: cut short by the end of the file
  EXPECT_EQ(p.rules, (std::vector<ColorRule>{{0x00FF00, 3, 0, 5}, {0xAABBCC, 1, -2, 4}}));
  for (const char* at :
       {"scripts/color_area.txt:1: ", "scripts/color_area.txt:3: ", "scripts/color_area.txt:4: ",
        "scripts/color_area.txt:5: ", "scripts/color_area.txt:7: "})
    EXPECT_NE(p.warnings.find(at), std::string::npos) << at << " in " << p.warnings;
  EXPECT_EQ(p.warnings.find(":2: "), std::string::npos);
  EXPECT_EQ(p.warnings.find(":6: "), std::string::npos);
  EXPECT_NE(p.warnings.find("ends in the middle of a record"), std::string::npos);

  // A record cut short ends the table, wherever it stops.
  for (const char* cut : {"AA", "AA 1", "AA 1 2", "AA 1 2\n\n"}) {
    const Parsed q = parse(std::string("010203 1 2 3\n") + cut);
    EXPECT_EQ(q.rules, (std::vector<ColorRule>{{0x010203, 1, 2, 3}})) << cut;
    EXPECT_NE(q.warnings.find("ends in the middle of a record"), std::string::npos) << cut;
  }
}

TEST(ColourTables, ReadsBothFilesOpeningTheCoastTableFirst) {
  testing::TempDir dir;
  const auto scripts = dir / "scripts";
  auto message_of = [&] {
    try {
      read_colour_tables(scripts);
    } catch (const FatalError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message_of(), "\nError: Can't open color_coast.txt.");
  dir.write("scripts/color_area.txt", "0000FF 1 -5 -5\n00FF00 2 0 3\n");
  EXPECT_EQ(message_of(), "\nError: Can't open color_coast.txt.");
  std::filesystem::remove(scripts / "color_area.txt");
  dir.write("scripts/color_coast.txt", "00FF00 2 0 3\nFFFF00 4 0 1\n0000FF 1 -5 -5\n");
  EXPECT_EQ(message_of(), "\nError: Can't open color_area.txt.");

  dir.write("scripts/color_area.txt", "0000FF 1 -5 -5\n00FF00 2 0 3\n");
  const ColourTables t = read_colour_tables(scripts);
  EXPECT_EQ(t.area, (std::vector<ColorRule>{{0x0000FF, 1, -5, -5}, {0x00FF00, 2, 0, 3}}));
  EXPECT_EQ(t.coast, (std::vector<ColorRule>{
                         {0x00FF00, 2, 0, 3}, {0xFFFF00, 4, 0, 1}, {0x0000FF, 1, -5, -5}}));
}

TEST(ColourMap, FirstEntryWinsAndLookupsSurviveGrowth) {
  ColourMap<int> map;
  EXPECT_EQ(map.find(0), nullptr);
  for (int i = 0; i < 5000; ++i) map.insert(static_cast<std::uint32_t>(i * 7919), i);
  EXPECT_EQ(map.insert(7919, -1), 1) << "the first value stays";
  EXPECT_EQ(map.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const int* v = map.find(static_cast<std::uint32_t>(i * 7919));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, i);
  }
  EXPECT_EQ(map.find(1), nullptr);
  EXPECT_EQ(map.find(0xFFFFFFFFu), nullptr);
}

}  // namespace
}  // namespace terravel
