#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "scripts/texture_groups.h"
#include "test_support.h"

namespace terravel {
namespace {

struct Parsed {
  TextureGroups groups;
  std::string warnings;
};

Parsed parse(const std::string& text) {
  ::testing::internal::CaptureStderr();
  Parsed p;
  p.groups = read_texture_groups(TableText{text, "scripts/texture_area.txt"});
  p.warnings = ::testing::internal::GetCapturedStderr();
  return p;
}

// Group ids and their tiles, for comparing.
std::vector<std::vector<std::int32_t>> summary(const TextureGroups& g) {
  std::vector<std::vector<std::int32_t>> out;
  for (const TextureGroup& group : g.groups) {
    std::vector<std::int32_t> row = {group.id};
    for (int i = 0; i < group.count; ++i) row.push_back(group.tiles[static_cast<std::size_t>(i)]);
    out.push_back(row);
  }
  return out;
}

// The generator worked by hand: state * 214013 + 2531011, bits 16 to 30.
struct HandRandom {
  std::uint32_t state;
  std::int32_t draw() {
    state = state * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
  }
};

TEST(TextureGroups, LayoutsThatReadAlike) {
  const std::vector<std::vector<std::int32_t>> expected = {{7, 3, 4, 5}, {9, 0xA8}};
  const char* const files[] = {
      "\nGrass\n7 3 3 4 5\nwater\n9 1 0A8\n",
      "\nGrass\n7 3 3 4 5\nwater\n9 1 0A8",              // no final line break
      "\nGrass\n7 3 3 4 5\nwater\n9 1 0A8\n\n\n\n",      // trailing blank lines
      "\r\nGrass\r\n7 3 3 4 5\r\nwater\r\n9 1 0A8\r\n",  // CR LF
      "\nGrass\n7 3\n 3 4\n5\nwater\n9 1 0x00a8\n",      // numbers over several lines
      "\nGrass land, the long name\n7 3 0x3 0X4 5  \nwater\n9\t1\t00A8 \n",
      "GrassLand\n7 3 3 4 5\nwater\n9 1 a8\n",  // no lead line: a name of 8 or more characters
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    const Parsed p = parse(text);
    EXPECT_EQ(summary(p.groups), expected);
    EXPECT_EQ(p.warnings, "");
  }
  EXPECT_TRUE(parse("").groups.groups.empty());
  EXPECT_TRUE(parse("\n").groups.groups.empty());
}

TEST(TextureGroups, TileCountsOutsideOneToThirty) {
  std::string many = "many\n5 32";
  for (int i = 1; i <= 32; ++i) (many += ' ') += std::to_string(i);
  const Parsed p = parse("\nnone\n4 0\n" + many + "\nnext\n6 1 B\nminus\n8 -2\nlast\n9 1 C\n");
  ASSERT_EQ(p.groups.groups.size(), 5u);
  EXPECT_EQ(p.groups.groups[0].count, 0);
  const TextureGroup& g = p.groups.groups[1];
  EXPECT_EQ(g.id, 5);
  ASSERT_EQ(g.count, 30);
  EXPECT_EQ(g.tiles[0], 1);
  EXPECT_EQ(g.tiles[29], 0x30) << "the 30th id, hexadecimal";
  EXPECT_EQ(summary(p.groups)[2], (std::vector<std::int32_t>{6, 0xB}))
      << "the ids past the 30th are read past";
  EXPECT_EQ(p.groups.groups[3].count, 0);
  EXPECT_EQ(summary(p.groups)[4], (std::vector<std::int32_t>{9, 0xC}));
  EXPECT_NE(p.warnings.find("scripts/texture_area.txt:5: warning: group 5 has a tile count of 32"),
            std::string::npos)
      << p.warnings;
  EXPECT_NE(p.warnings.find("group 8 has a tile count of -2"), std::string::npos);
  EXPECT_EQ(p.warnings.find("group 4"), std::string::npos) << "a count of 0 is kept quietly";
}

TEST(TextureGroups, BrokenGroupsAndLayoutFaults) {
  // The file ends inside a group's numbers. Without its count the group is
  // dropped; with its count it is kept, and the ids not given read as 0, so a
  // pick still draws among all of them.
  struct Cut {
    const char* tail;
    std::vector<std::vector<std::int32_t>> groups;
  };
  for (const Cut& cut : {Cut{"last\n8", {{7, 3}}}, Cut{"last\n8 3 1 2", {{7, 3}, {8, 1, 2, 0}}},
                         Cut{"last\n8 3 1 2\n", {{7, 3}, {8, 1, 2, 0}}}}) {
    const Parsed p = parse(std::string("\nGrass\n7 1 3\n") + cut.tail);
    EXPECT_EQ(summary(p.groups), cut.groups) << cut.tail;
    EXPECT_NE(p.warnings.find("ends in the middle of group 8"), std::string::npos) << cut.tail;
  }
  // A name line and then nothing.
  Parsed p = parse("\nGrass\n7 1 3\nSand\n");
  EXPECT_EQ(summary(p.groups).size(), 1u);
  EXPECT_NE(p.warnings.find("ends after a group's name line"), std::string::npos);

  // A count larger than the ids given runs into the next name line, which is
  // no number: the group keeps its count with 0 for the missing id, and the
  // reading goes on out of step from that name.
  p = parse("\nGrass\n7 3 3 4\nSand\n8 1 5\n");
  EXPECT_EQ(summary(p.groups), (std::vector<std::vector<std::int32_t>>{{7, 3, 4, 0}}));
  EXPECT_NE(p.warnings.find(
                "scripts/texture_area.txt:3: warning: group 7 has a tile count of 3 but lists 2"),
            std::string::npos)
      << p.warnings;

  // A name line of fewer than 4 characters: the name read swallows the numbers.
  p = parse("\nab\n7 1 3\n");
  EXPECT_NE(p.warnings.find(
                "scripts/texture_area.txt:2: warning: a group's name line holds fewer than 4"),
            std::string::npos)
      << p.warnings;
  // More than 3 characters behind the last tile id.
  p = parse("\nGrass\n7 1 3 ; x\nSand\n8 1 5\n");
  EXPECT_NE(p.warnings.find("scripts/texture_area.txt:3: warning: more than 3 characters follow"),
            std::string::npos)
      << p.warnings;
}

TEST(TextureGroups, MissingFileTakesTheErrorPath) {
  testing::TempDir dir;
  try {
    read_texture_groups(dir / "scripts");
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open texture_area.txt.");
  }
  dir.write("scripts/texture_area.txt", "\nGrass\n7 3 3 4 5\n");
  EXPECT_EQ(summary(read_texture_groups(dir / "scripts")),
            (std::vector<std::vector<std::int32_t>>{{7, 3, 4, 5}}));
}

TEST(TextureGroups, PicksDrawOnlyForTwoOrMoreTiles) {
  std::string many = "many\n5 31";
  for (int i = 1; i <= 31; ++i) (many += ' ') += std::to_string(100 + i);
  const TextureGroups groups =
      parse("\nGrass\n7 3 3 4 5\nsingle\n9 1 0A8\nGrass again\n7 1 FF\nnone\n4 0\n" + many).groups;
  Random rng;
  random_seed(rng, 1);
  HandRandom hand{1};

  // Group 7 is the first in the file: three tiles, one draw.
  const std::int32_t g7[] = {3, 4, 5};
  for (int i = 0; i < 50; ++i) {
    const std::int32_t want = g7[hand.draw() % 3];
    EXPECT_EQ(pick_group_tile(groups, 7, rng), want);
  }
  EXPECT_EQ(rng.draws, 50u);
  // With the state 1, the first draw is 41: 1 + 41 rem 3 = 3, the third tile.
  Random fresh;
  random_seed(fresh, 1);
  EXPECT_EQ(pick_group_tile(groups, 7, fresh), 5);

  // One tile, a missing id and an empty group take no draw.
  EXPECT_EQ(pick_group_tile(groups, 9, rng), 0xA8);
  EXPECT_EQ(pick_group_tile(groups, 8, rng), 0);
  EXPECT_EQ(pick_group_tile(groups, 4, rng), 0);
  EXPECT_EQ(rng.draws, 50u);

  // More than 30 ids: the pick is among the first 30 ("101" to "130", read as
  // hexadecimal).
  for (int i = 0; i < 50; ++i) {
    const std::int32_t want = std::stoi(std::to_string(101 + hand.draw() % 30), nullptr, 16);
    EXPECT_EQ(pick_group_tile(groups, 5, rng), want);
  }
  EXPECT_EQ(rng.draws, 100u);

  EXPECT_EQ(find_group(groups, 7), &groups.groups[0]);
  EXPECT_EQ(find_group(groups, 8), nullptr);
}

TEST(TextureGroups, ANegativeTileCountPicksTileZeroWithOneDraw) {
  // The pick draws from 1 to the count, and a negative count spans more than
  // one value: one draw, and no tile was read for it.
  const TextureGroups groups = parse("\nminus one\n6 -1\nminus two\n8 -2\n").groups;
  ASSERT_EQ(groups.groups.size(), 2u);
  Random rng;
  random_seed(rng, 1);
  HandRandom hand{1};
  EXPECT_EQ(pick_group_tile(groups, 6, rng), 0);
  EXPECT_EQ(pick_group_tile(groups, 8, rng), 0);
  hand.draw();
  hand.draw();
  EXPECT_EQ(rng.draws, 2u);
  EXPECT_EQ(rng.state, hand.state);
}

}  // namespace
}  // namespace terravel
