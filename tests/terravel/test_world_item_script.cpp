/*
 * Checks that a world's static items are written as a text script with one numbered section per
 * item, and that their count goes to standard output. Each test fills the lists of a new world,
 * sends it through write() and compares the text with what section() builds. Writing takes the
 * items off their lists, so the tests also look at the lists afterwards, and a second write of the
 * same world would not find those items again.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/world_item_script.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::make_world;
using testing::read_text;
using testing::TempDir;

constexpr const char* kSeparator = "---------------------------------------\n";

struct Written {
  std::string text, out;
};

Written write(World& w) {
  TempDir dir;
  ::testing::internal::CaptureStdout();
  write_statics_wsc(w, dir / "statics.wsc");
  Written r;
  r.out = ::testing::internal::GetCapturedStdout();
  r.text = read_text(dir / "statics.wsc");
  return r;
}

std::string section(int n, int id, int x, int y, int z, int hue) {
  return "SECTION WORLDITEM " + std::to_string(n) + "\nSERIAL " + std::to_string(n) + "\nID " +
         std::to_string(id) + "\nX " + std::to_string(x) + "\nY " + std::to_string(y) + "\nZ " +
         std::to_string(z) + "\nCOLOR " + std::to_string(hue) + "\n\n";
}

TEST(WorldItemScript, NoItemsGiveAnEmptyFile) {
  auto w = make_world();
  w->rect = Rect{0, 0, 10, 10};
  // The rectangle's maximum is exclusive, so (10,10) is just outside on both axes.
  w->statics.append(10, 10, {5, 0, 0});  // outside the working rectangle
  const Written r = write(*w);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.out, std::string("Static Items: 0\n") + kSeparator);
  EXPECT_NE(w->statics.next(w->statics.head(10, 10)), 0u);  // left in its list
}

TEST(WorldItemScript, EveryItemGetsASectionInBlockOrder) {
  auto w = make_world();
  w->statics.append(9, 0, {3244, -3, 0});       // block (1, 0)
  // Blocks run down each column, so (0,1) comes before (1,0) although its item was appended later.
  // The values -1, 200 and 0x10000 must reach the text unnarrowed: the last one reads COLOR 65536.
  w->statics.append(0, 8, {-1, 200, 0x10000});  // block (0, 1)
  w->statics.append(0, 7, {0x0C9E, 10, 0x21});  // block (0, 0): three stacked items
  w->statics.append(0, 7, {0x0CA0, 12, 0});
  w->statics.append(0, 7, {0x0CA1, 14, 0});
  w->statics.append(6143, 4095, {7, 0, 0});  // the last block
  const Written r = write(*w);
  EXPECT_EQ(r.text, section(0, 0x0C9E, 0, 7, 10, 0x21) + section(1, 0x0CA0, 0, 7, 12, 0) +
                        section(2, 0x0CA1, 0, 7, 14, 0) + section(3, -1, 0, 8, 200, 0x10000) +
                        section(4, 3244, 9, 0, -3, 0) + section(5, 7, 6143, 4095, 0, 0));
  EXPECT_EQ(r.out, std::string("Static Items: 6\n") + kSeparator);
  // Every written item is taken off its list.
  for (const auto& [x, y] : {std::pair{9, 0}, {0, 8}, {0, 7}, {6143, 4095}})
    EXPECT_EQ(w->statics.next(w->statics.head(x, y)), 0u) << x << "," << y;
}

}  // namespace
}  // namespace terravel
