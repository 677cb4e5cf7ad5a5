/*
 * Puts items into a world, writes the two statics files and checks their bytes and the printed
 * count. The index has one 12-byte entry for each block of 8 by 8 cells, giving the start and
 * length of that block's records in the data file. A data record is 7 bytes: tile, x and y within
 * the block, altitude and hue. Blocks are numbered down each column, so block (x, y) is x * 512 +
 * y. Writing also uses up the item lists inside the working rectangle, which some tests check
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "output/statics_files.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::make_world;
using testing::read_bytes;
using testing::TempDir;

constexpr const char* kSeparator = "---------------------------------------\n";
// 768 columns of 512 blocks make 393216 entries, so the index is 4718592 bytes long however few
// items there are.
constexpr std::size_t kBlocks = 768 * 512;

// One index entry. With items, `extra` repeats `length`; without, both are -1 and `start` is the
// position the data file has reached.
struct Entry {
  std::uint32_t start;
  std::int32_t length, extra;
  bool operator==(const Entry&) const = default;
};

// Lowest byte first. The top byte is widened to unsigned before the shift, because shifting a
// value of 0x80 or more by 24 would not fit a signed int. Four bytes of 0xFF come back as -1 after
// the cast in entry().
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

Entry entry(const std::vector<std::uint8_t>& index, std::size_t block) {
  const std::size_t at = block * 12;
  return {u32(index, at), static_cast<std::int32_t>(u32(index, at + 4)),
          static_cast<std::int32_t>(u32(index, at + 8))};
}

struct Written {
  std::vector<std::uint8_t> index, data;
  std::string out;
};

// Writes into a folder that lasts only for this call, so both files are read into memory before it
// goes. The paths left in w.config then lead nowhere.
Written write(World& w) {
  TempDir dir;
  w.config.statics_index_path = (dir / "statics.idx").string();
  w.config.statics_data_path = (dir / "statics.dat").string();
  ::testing::internal::CaptureStdout();
  write_statics_files(w);
  Written r;
  r.out = ::testing::internal::GetCapturedStdout();
  r.index = read_bytes(dir / "statics.idx");
  r.data = read_bytes(dir / "statics.dat");
  return r;
}

TEST(StaticsFiles, NoItemsGiveAnEmptyDataFileAndEmptyEntries) {
  auto w = make_world();
  const Written r = write(*w);
  EXPECT_TRUE(r.data.empty());
  ASSERT_EQ(r.index.size(), kBlocks * 12);
  // ASSERT rather than EXPECT stops at the first wrong block instead of printing up to 393216
  // failures.
  for (std::size_t b = 0; b < kBlocks; ++b) ASSERT_EQ(entry(r.index, b), (Entry{0, -1, -1})) << b;
  EXPECT_EQ(r.out, std::string("Static Items: 0\n") + kSeparator);
}

TEST(StaticsFiles, EntriesPointAtEachBlocksRecords) {
  auto w = make_world();
  w->statics.append(3, 2, {0x0C9E, -5, 0x0021});  // block (0, 0)
  w->statics.append(0, 7, {0x0CA0, 200, 0});      // block (0, 0), later row
  w->statics.append(6, 20, {-2, 7, 0x12345});     // block (0, 2)
  const Written r = write(*w);
  // Two items of 7 bytes give length 14. Block 1 is empty and starts at 14, block 2 adds one item,
  // and from there on each empty block starts at 21.
  EXPECT_EQ(entry(r.index, 0), (Entry{0, 14, 14}));
  EXPECT_EQ(entry(r.index, 1), (Entry{14, -1, -1}));
  EXPECT_EQ(entry(r.index, 2), (Entry{14, 7, 7}));
  EXPECT_EQ(entry(r.index, 3), (Entry{21, -1, -1}));
  EXPECT_EQ(entry(r.index, kBlocks - 1), (Entry{21, -1, -1}));
  // Cells go row by row within a block: (3, 2) comes before (0, 7), which a walk by columns would
  // turn round. Row 20 is stored as 4, its place within block row 2.
  const std::vector<std::uint8_t> want = {
      0x9E, 0x0C, 3, 2, 0xFB, 0x21, 0x00,  // z -5
      0xA0, 0x0C, 0, 7, 0xC8, 0x00, 0x00,  // z 200 keeps its low byte
      0xFE, 0xFF, 6, 4, 0x07, 0x45, 0x23,  // tile and hue keep their low 16 bits
  };
  EXPECT_EQ(r.data, want);
  EXPECT_EQ(r.out, std::string("Static Items: 3\n") + kSeparator);
}

TEST(StaticsFiles, CellsKeepTheirItemsInListOrderInTheirBlock) {
  auto w = make_world();
  // Three items in one cell, with the tile number as a marker of order. Both coordinates become 5
  // in the block: 13 - 8 and 21 - 16.
  for (std::int32_t t = 1; t <= 3; ++t) w->statics.append(13, 21, {t, 0, 0});
  const Written r = write(*w);
  // Cell (13, 21) lies in block (1, 2), number 514.
  EXPECT_EQ(entry(r.index, 513), (Entry{0, -1, -1}));
  EXPECT_EQ(entry(r.index, 514), (Entry{0, 21, 21}));
  EXPECT_EQ(entry(r.index, 515), (Entry{21, -1, -1}));
  ASSERT_EQ(r.data.size(), 21u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.data[static_cast<std::size_t>(i * 7)], i + 1);
    EXPECT_EQ(r.data[static_cast<std::size_t>(i * 7 + 2)], 5);
    EXPECT_EQ(r.data[static_cast<std::size_t>(i * 7 + 3)], 5);
  }
  // Written lists are consumed: the head is left on the end marker.
  EXPECT_TRUE(w->statics.has_list(13, 21));
  // The end marker is the node whose next is 0, so a head standing on it means a list with no
  // items left.
  EXPECT_EQ(w->statics.next(w->statics.head(13, 21)), 0u);
}

TEST(StaticsFiles, OnlyTheWorkingRectangleIsWrittenAndConsumed) {
  auto w = make_world();
  // Left and top edges belong to the rectangle, right and bottom do not: x runs from 10 to 19 and
  // y from 0 to 99. Block (1, 0) covers x 8 to 15, so cells 9 and 10 share it but only cell 10 is
  // written.
  w->rect = Rect{10, 0, 20, 100};            // block (1, 0) straddles its left edge
  w->statics.append(9, 3, {0x50, 0, 0});     // outside
  w->statics.append(10, 3, {0x51, 0, 0});    // inside, same block
  w->statics.append(20, 3, {0x52, 0, 0});    // outside, next block column
  w->statics.append(12, 100, {0x53, 0, 0});  // outside, below
  const Written r = write(*w);
  ASSERT_EQ(r.data.size(), 7u);
  EXPECT_EQ(r.data[0], 0x51);
  EXPECT_EQ(entry(r.index, 512), (Entry{0, 7, 7}));
  for (const auto& [x, y] : {std::pair{9, 3}, {20, 3}, {12, 100}}) {
    ASSERT_TRUE(w->statics.has_list(x, y));
    // Lists outside the rectangle must be untouched: a next other than 0 shows that the head is
    // still on an item.
    EXPECT_NE(w->statics.next(w->statics.head(x, y)), 0u) << x << "," << y;
  }
  EXPECT_EQ(r.out, std::string("Static Items: 1\n") + kSeparator);
}

TEST(StaticsFiles, AFileThatCannotBeCreatedLeavesBothFilesAsTheyWere) {
  auto w = make_world();
  TempDir dir;
  dir.write("statics.idx", "old index");
  w->config.statics_index_path = (dir / "statics.idx").string();
  // The index could be written but the data file has no folder to go into. The two belong
  // together, so the old index must survive; a new one would point into data that was never
  // written.
  w->config.statics_data_path = (dir / "no-such-folder" / "statics.dat").string();
  w->statics.append(1, 1, {1, 0, 0});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  write_statics_files(*w);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::read_text(dir / "statics.idx"), "old index");
  EXPECT_NE(err.find("statics.dat"), std::string::npos) << err;
  EXPECT_EQ(out, std::string("Static Items: 1\n") + kSeparator);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
  // Clears the trouble noted by the failed write, so it does not carry over into later tests of
  // the same process.
  reset_trouble();
}

}  // namespace
}  // namespace terravel
