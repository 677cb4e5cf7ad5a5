#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "scripts/cliff_table.h"
#include "stages/cliffs.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;
using Colours = std::vector<std::int32_t>;

constexpr std::int32_t kCliff = 0xC0C0C0;

CliffTable read_text(const std::string& text) {
  return read_cliff_table(TableText{text, "scripts/texture_cliff.txt"});
}

void expect_record(const CliffRecord& rec, const Colours& a, const Colours& b, std::int32_t t1,
                   std::int32_t t2, std::int32_t t3) {
  EXPECT_EQ(rec.colours_a, a);
  EXPECT_EQ(rec.colours_b, b);
  EXPECT_EQ(rec.tile_1, t1);
  EXPECT_EQ(rec.tile_2, t2);
  EXPECT_EQ(rec.tile_3, t3);
}

TEST(CliffTable, ReadsGroupsAndTheirOddInputs) {
  // The header of group 3 begins with the letter C, so it is read as a record
  // of group 2, and so is the record meant for group 3. The file ends there:
  // groups 3 to 9 stay empty.
  const CliffTable t = read_text(
      "Cliff rules of the north coast\n"
      "0x101 102 103 C0C0C0 rest of line two\n"
      "line three is ignored\n"
      "// runs along x: colours above, colours below\n"
      "00ff00,  0000ff 0000ff 201 0 0\n"
      "\n"
      "00FF00 ff0000,00ff00 202 203 204 trailing note\n"
      "/ runs along y\n"
      "0000ff 00ff00,ff0000 211 212 0\n"
      "// ends going down\n"
      "Corners and ends going left\n"
      "00ff00 0000ff 231 0 0\n");
  EXPECT_EQ(t.cliff_tile_1, 0x101);
  EXPECT_EQ(t.cliff_tile_2, 0x102);
  EXPECT_EQ(t.cliff_tile_3, 0x103);
  EXPECT_EQ(t.cliff_colour, 0xC0C0C0);

  ASSERT_EQ(t.groups[0].size(), 2u);
  expect_record(t.groups[0][0], {0xff00, 0xff}, {0xff}, 0x201, 0, 0);
  expect_record(t.groups[0][1], {0xff00}, {0xff0000, 0xff00}, 0x202, 0x203, 0x204);
  ASSERT_EQ(t.groups[1].size(), 1u);
  expect_record(t.groups[1][0], {0xff}, {0xff00, 0xff0000}, 0x211, 0x212, 0);
  ASSERT_EQ(t.groups[2].size(), 2u);
  // "C" is a colour, "o" ends the list, nothing can be read as the rest.
  expect_record(t.groups[2][0], {0xC}, {0}, 0, 0, 0);
  expect_record(t.groups[2][1], {0xff00}, {0xff}, 0x231, 0, 0);
  for (int g = 3; g < kCliffGroups; ++g)
    EXPECT_TRUE(t.groups[static_cast<std::size_t>(g)].empty()) << "group " << g;

  // The fixed tiles still apply to groups left empty: a cross of cliff cells
  // ends with the fixed tile of group 9.
  auto world = testing::make_world();
  for (auto [x, y] : {std::pair{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}})
    world->karte.at(x, y) = kCliff;
  place_cliffs(*world, t, 5, 5);
  EXPECT_EQ(world->tile.at(5, 5), 0x102);
}

TEST(CliffTable, RecordCutShortIsDroppedWithAWarning) {
  ::testing::internal::CaptureStderr();
  const CliffTable t = read_text(
      "title\n"
      "1 2 3 C0C0C0\n"
      "\n"
      "// group 0\n"
      "00ff00 0000ff 201 0 0\n"
      "\n"
      "00ff00 0000ff 202\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.groups[0].size(), 1u);
  EXPECT_EQ(t.groups[0][0].tile_1, 0x201);
  EXPECT_NE(err.find("texture_cliff.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("texture_cliff.txt:7: warning: "), std::string::npos) << err;
}

TEST(CliffTable, MissingFileTakesTheErrorPath) {
  TempDir dir;
  try {
    read_cliff_table(dir / "scripts");
    FAIL() << "no error for a missing table";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open texture_cliff.txt.");
  }
}

}  // namespace
}  // namespace terravel
