// The count of items a table could place, checked before the items stage: a
// table that fits passes; garbage read as records for one colour stops the
// compile, naming the table, before a run that would take hours.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/errors.h"
#include "stages/item_placement.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::make_world;

constexpr std::uint64_t kCells = std::uint64_t{kMapWidth} * kMapHeight;

ItemChoice choice_of(int tiles) {
  ItemChoice c;
  c.weight = 1;
  c.parts.assign(static_cast<std::size_t>(tiles), ItemPart{0x100, 0, 0, 0, 0});
  return c;
}

TEST(ItemLoad, CountsEveryBlockOfAFreeCellsColourAtItsLargestChoice) {
  auto w = make_world();
  constexpr std::int32_t kMeadow = 0x48A038, kDesert = 0xDCB868;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 10; ++y) w->karte.at(x, y) = x < 2 ? kMeadow : kDesert;
  w->mark.set(0, 0, true);  // a marked cell gets no items
  w->rect = Rect{0, 0, 4, 10};
  const ItemTable table = {
      {kMeadow, {choice_of(1), choice_of(3)}},
      {kDesert, {choice_of(2)}},
      {kMeadow, {choice_of(2)}},
      {0x123456, {choice_of(9)}},  // painted nowhere: counts only as the deepest stack
  };
  const ItemLoad load = item_load(*w, table);
  EXPECT_EQ(load.most, 19u * (3 + 2) + 20u * 2);
  EXPECT_EQ(load.allowed, kCells * 9);
  EXPECT_EQ(load.colour, kMeadow);
  EXPECT_EQ(load.colour_blocks, 2u);
  EXPECT_EQ(load.colour_most, 19u * 5);
  EXPECT_NO_THROW(check_item_load(*w, table, "scripts/items.txt"));
}

// Records read in step never trip the check, however many blocks one colour
// has: many blocks of a colour that covers the map is a table, not garbage.
TEST(ItemLoad, ManyWellFormedBlocksOfOneColourPass) {
  auto w = make_world();  // every cell unpainted: colour 000000
  ItemTable table = {{0x48A038, {choice_of(9)}}};
  for (int i = 0; i < 12; ++i) table.push_back({0, {choice_of(2)}});
  EXPECT_EQ(item_load(*w, table).most, kCells * 24);
  EXPECT_EQ(item_load(*w, table).allowed, kCells * 24);
  EXPECT_NO_THROW(check_item_load(*w, table, "scripts/items.txt"));
}

TEST(ItemLoad, GarbageRecordsForOneColourStopTheCompileNamingTheTable) {
  auto w = make_world();  // every cell unpainted: colour 000000
  ItemTable table = {{0x48A038, {choice_of(9)}}};
  for (int i = 0; i < 6; ++i) table.push_back({0, {choice_of(1), choice_of(i % 3)}, true});
  EXPECT_EQ(item_load(*w, table).most, kCells * (1 + 1 + 2 + 1 + 1 + 2));
  EXPECT_NO_THROW(check_item_load(*w, table, "scripts/items.txt"));

  table.push_back({0, {choice_of(2)}, true});
  EXPECT_EQ(item_load(*w, table).most, kCells * 10);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(check_item_load(*w, table, "scripts/items.txt"), FatalError);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      err.find("scripts/items.txt: error: would place up to " + std::to_string(kCells * 10) +
               " items, more than the map's " + std::to_string(kCells) +
               " cells times the deepest stack its records read in step allow (9): colour 000000 "
               "alone, with 7 blocks"),
      std::string::npos)
      << err;
}

// A whole run: garbage pasted into items.txt of a small world is reported as
// read, and the compile ends before the items stage with the error, its
// files untouched.
TEST(ItemLoad, AGarbageItemTableEndsTheCompileBeforeTheItems) {
  testing::TempDir dir;
  testing::copy_example_world(dir.path());
  ASSERT_EQ(testing::run_worldgen("--size 256 128 \"" + dir.path().string() + "\""), 0);
  {
    // Words and numbers as a paste from elsewhere leaves them.
    const char* const words[] = {"0", "00",    "x7",     "12 0 0 0",
                                 "/", "ab cd", "000000", "5 0E00 0 0 0 0"};
    std::ofstream items(dir.path() / "scripts" / "items.txt", std::ios::app);
    std::uint32_t r = 7;
    for (int line = 0; line < 3000; ++line) {
      for (std::uint32_t n = 1 + r % 6; n > 0; --n) {
        r = r * 1103515245u + 12345u;
        items << words[(r >> 16) % 8] << ' ';
      }
      items << '\n';
    }
  }
  const testing::RunResult run =
      testing::run_terravel_with_args(dir.path(), {"compile", "--statics", "1", "--seed", "7"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("a record for colour 000000, read after the reading went out of step"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("items.txt: error: would place up to "), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Static Items"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "world.map"));
}

}  // namespace
}  // namespace terravel
