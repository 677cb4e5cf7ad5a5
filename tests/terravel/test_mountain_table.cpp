#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "scripts/mountain_table.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

MountainTable read_text(const std::string& text) {
  return read_mountain_table(TableText{text, "scripts/color_mntn.txt"});
}

using Rings = std::vector<std::pair<int, int>>;

void expect_rings(const MountainRecord& rec, const Rings& rings) {
  for (std::size_t r = 0; r < kMountainRings; ++r) {
    EXPECT_EQ(rec.ring_min[r], rings[r].first) << "ring " << r;
    EXPECT_EQ(rec.ring_max[r], rings[r].second) << "ring " << r;
  }
}

// Three records: a top colour with its group, ranges with a hyphen after a
// negative minimum, a blank and a comma as separators; a title of exactly four
// characters, ignore_mapz in octal and a lone top colour 0; CR LF line ends and
// a second record of the first colour.
const std::string kThreeRecords =
    "Granite ridge\n"
    "808080 12 0x1\n"
    "FFFFFF 14\n"
    "-5-10\n"
    "20 30\n"
    "30,40\n"
    "40-50\n"
    "50-60\n"
    "60-70\n"
    "70-80\n"
    "Hill\n"
    "00ff00 3 01\n"
    "0\n"
    "1-2\n3-4\n5-6\n7-8\n9-10\n11-12\n13-14\n"
    "Second granite\r\n"
    "0x808080 9 0\r\n"
    "0\r\n"
    "1 1\r\n2 2\r\n3 3\r\n4 4\r\n5 5\r\n6 6\r\n7 7";

TEST(MountainTable, ReadsRecordsInFileOrder) {
  // However the file ends, it holds exactly as many records as titles.
  for (const std::string ending : {"", "\n", "\n\n  \n\n"}) {
    SCOPED_TRACE("ending \"" + ending + "\"");
    const MountainTable t = read_text(kThreeRecords + ending);
    ASSERT_EQ(t.size(), 3u);

    EXPECT_EQ(t[0].colour, 0x808080u);
    EXPECT_EQ(t[0].group, 12);
    EXPECT_EQ(t[0].ignore_mapz, 1);
    EXPECT_EQ(t[0].top_colour, 0xFFFFFFu);
    EXPECT_EQ(t[0].top_group, 14);
    expect_rings(t[0], {{-5, 10}, {20, 30}, {30, 40}, {40, 50}, {50, 60}, {60, 70}, {70, 80}});

    EXPECT_EQ(t[1].colour, 0x00ff00u);
    EXPECT_EQ(t[1].group, 3);
    EXPECT_EQ(t[1].ignore_mapz, 1);  // 01
    EXPECT_EQ(t[1].top_colour, 0u);
    expect_rings(t[1], {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}});

    EXPECT_EQ(t[2].colour, 0x808080u);
    EXPECT_EQ(t[2].group, 9);
    EXPECT_EQ(t[2].ignore_mapz, 0);
    expect_rings(t[2], {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
  }
}

TEST(MountainTable, ShortTitleShiftsTheRecordByOneLine) {
  // "Ab" and its line end fill the first read, so the rest-of-title read takes
  // line 2 whole and the numbers start on line 3.
  const MountainTable t = read_text(
      "Ab\n"
      "808080 12 0\n"
      "0\n"
      "1-2\n3-4\n5-6\n7-8\n9-10\n11-12\n13-14\n15-16\n17-18\n");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].colour, 0u);
  EXPECT_EQ(t[0].group, 1);
  EXPECT_EQ(t[0].ignore_mapz, 2);
  EXPECT_EQ(t[0].top_colour, 3u);
  EXPECT_EQ(t[0].top_group, 4);
  expect_rings(t[0], {{5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}, {15, 16}, {17, 18}});
}

TEST(MountainTable, RecordCutShortIsDroppedWithAWarning) {
  ::testing::internal::CaptureStderr();
  const MountainTable t = read_text(
      "Basalt\n"
      "404040 2 0\n"
      "0\n"
      "1-2\n3-4\n5-6\n7-8\n9-10\n11-12\n13-14\n"
      "Unfinished\n"
      "505050 3 0\n"
      "0\n"
      "1-2\n3-4\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].colour, 0x404040u);
  EXPECT_NE(err.find("color_mntn.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("color_mntn.txt:11: warning: "), std::string::npos) << err;
}

TEST(MountainTable, EmptyAndMissingFiles) {
  EXPECT_TRUE(read_text("").empty());

  TempDir dir;
  try {
    read_mountain_table(dir / "scripts");
    FAIL() << "no error for a missing table";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open color_mntn.txt.");
  }
}

TEST(MountainIndex, GivesTheRecordsOfAColourInFileOrder) {
  MountainTable t(6);
  const std::uint32_t colours[] = {0x30, 0x10, 0x30, 0x20, 0x10, 0x30};
  for (std::size_t i = 0; i < t.size(); ++i) t[i].colour = colours[i];
  const MountainIndex index(t);
  auto list = [&](std::uint32_t c) {
    const auto s = index.find(c);
    return std::vector<std::uint32_t>(s.begin(), s.end());
  };
  EXPECT_EQ(list(0x30), (std::vector<std::uint32_t>{0, 2, 5}));
  EXPECT_EQ(list(0x10), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(list(0x20), (std::vector<std::uint32_t>{3}));
  EXPECT_TRUE(list(0x40).empty());
  EXPECT_TRUE(list(0).empty());
}

}  // namespace
}  // namespace terravel
