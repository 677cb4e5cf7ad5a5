#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/parallel.h"
#include "core/world.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::items_of;

TEST(World, GridsHaveTheMarginAndReadZeroOutside) {
  auto w = testing::make_world();
  w->karte.at(grid_width() - 1, grid_height() - 1) = 7;
  EXPECT_EQ(w->karte.get(grid_width() - 1, grid_height() - 1), 7);
  EXPECT_EQ(w->karte.get(-1, 0), 0);
  EXPECT_EQ(w->karte.get(0, -2), 0);
  EXPECT_EQ(w->karte.get(grid_width(), 0), 0);
  EXPECT_EQ(w->karte.get(0, grid_height()), 0);
  // All elements of one x lie together.
  EXPECT_EQ(&w->karte.at(3, 1) - &w->karte.at(3, 0), 1);
  EXPECT_EQ(&w->karte.at(4, 0) - &w->karte.at(3, 0), grid_height());
}

// Altitudes are kept in 16 bits until one does not fit; from then on in 32, with
// every altitude stored before kept.
TEST(World, AltitudesWidenOnTheFirstValueBeyondSixteenBits) {
  auto w = testing::make_world();
  const struct {
    int x, y;
    std::int32_t z;
  } cells[] = {
      {0, 0, -32768}, {1, 0, 32767}, {grid_width() - 1, grid_height() - 1, -5}, {7, 8, 120}};
  for (const auto& c : cells) w->z.set(c.x, c.y, c.z);
  EXPECT_FALSE(w->z.wide());
  w->z.set(9, 9, 32768);
  EXPECT_TRUE(w->z.wide());
  w->z.set(10, 9, -2147483647 - 1);
  for (const auto& c : cells) EXPECT_EQ(w->z.at(c.x, c.y), c.z) << c.x << "," << c.y;
  EXPECT_EQ(w->z.at(9, 9), 32768);
  EXPECT_EQ(w->z.at(10, 9), -2147483647 - 1);
  EXPECT_EQ(w->z.get(-1, 0), 0);
  EXPECT_EQ(w->z.get(0, grid_height()), 0);
}

// Clearing a run of a column's marks clears exactly that run, across word boundaries.
TEST(World, MarksClearExactlyTheRowsAsked) {
  auto w = testing::make_world();
  const struct {
    int y0, y1;
  } runs[] = {{0, 0}, {0, 1}, {5, 64}, {63, 65}, {64, 128}, {1, 4000}, {4037, grid_height()}};
  for (const auto& run : runs) {
    for (int y = 0; y < grid_height(); ++y) w->mark.set(3, y, true);
    w->mark.set(2, 70, true);
    w->mark.set(4, 70, true);
    w->mark.clear(3, run.y0, run.y1);
    for (int y = 0; y < grid_height(); ++y)
      ASSERT_EQ(w->mark.at(3, y), y < run.y0 || y >= run.y1)
          << run.y0 << ".." << run.y1 << ": " << y;
    EXPECT_TRUE(w->mark.at(2, 70) && w->mark.at(4, 70));
  }
}

TEST(World, AppendKeepsOrderAndEndsInAnEndMarker) {
  auto w = testing::make_world();
  StaticStore& s = w->statics;
  EXPECT_FALSE(s.has_list(5, 6));
  s.append(5, 6, {1, 2, 3});
  s.append(5, 6, {4, 5, 6});
  ASSERT_TRUE(s.has_list(5, 6));
  const auto items = items_of(s, 5, 6);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].tile, 1);
  EXPECT_EQ(items[1].tile, 4);
  // head -> item -> item -> the end marker
  const auto head = s.head(5, 6);
  EXPECT_EQ(s.next(s.next(s.next(head))), 0u);
}

TEST(World, ReplaceDropsTheOldListAndAppendGoesAfterTheNewItem) {
  auto w = testing::make_world();
  StaticStore& s = w->statics;
  s.append(1, 1, {1, 0, 0});
  s.append(1, 1, {2, 0, 0});
  s.replace(1, 1, {9, 0, 0});
  s.append(1, 1, {10, 0, 0});
  const auto items = items_of(s, 1, 1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].tile, 9);
  EXPECT_EQ(items[1].tile, 10);
}

// A list past a few items keeps its tail: appends to it stay in order after
// the list is replaced, cleared or consumed and grows long again, and 300,000
// items on one cell (a table read out of step) append in linear time, where a
// walk to the end for each would take minutes.
TEST(World, LongListsAppendInOrderThroughReplaceClearAndConsume) {
  auto w = testing::make_world();
  StaticStore& s = w->statics;
  std::vector<int> want;
  auto grow = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const int tile = static_cast<int>(want.size()) + 1000;
      s.append(3, 4, {tile, 0, 0});
      want.push_back(tile);
    }
  };
  auto tiles = [&] {
    std::vector<int> got;
    for (const StaticItem& item : items_of(s, 3, 4)) got.push_back(item.tile);
    return got;
  };
  grow(40);
  EXPECT_EQ(tiles(), want);
  s.replace(3, 4, {7, 0, 0});
  want = {7};
  grow(40);
  EXPECT_EQ(tiles(), want);
  s.clear_cell(3, 4);
  want.clear();
  grow(30);
  EXPECT_EQ(tiles(), want);
  // Consumed as a writer does, up to the end marker, then filled again.
  std::uint32_t node = s.head(3, 4);
  while (s.next(node) != 0) node = s.next(node);
  s.set_head(3, 4, node);
  want.clear();
  grow(25);
  EXPECT_EQ(tiles(), want);
  // Halfway consumed: the rest, then what comes after.
  node = s.head(3, 4);
  for (int i = 0; i < 20; ++i) node = s.next(node);
  s.set_head(3, 4, node);
  want.erase(want.begin(), want.begin() + 20);
  grow(30);
  EXPECT_EQ(tiles(), want);

  constexpr int kMany = 300'000;
  for (int i = 0; i < kMany; ++i) s.append(8, 9, {i, 0, 0});
  const auto many = items_of(s, 8, 9);
  ASSERT_EQ(many.size(), std::size_t{kMany});
  EXPECT_EQ(many.back().tile, kMany - 1);
}

// The store's nodes come in chunks of 2^20, the next one made and warmed ahead on a second
// thread: items in the third chunk read back like those in the first, on one thread or two,
// and a store may be replaced while it warms a chunk.
TEST(World, ItemsAcrossChunksReadBackOnOneThreadOrTwo) {
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two ? "two threads" : "one thread");
    allow_second_thread(two);
    auto w = testing::make_world();
    StaticStore& s = w->statics;
    constexpr int kItems = 2'600'000, kRows = 4000;
    for (int i = 0; i < kItems; ++i) s.append(i / kRows, i % kRows, {i, i / 3, 1});
    bool same = true;
    for (int i = 0; i < kItems && same; ++i) {
      const auto items = items_of(s, i / kRows, i % kRows);
      same = items.size() == 1 && items[0].tile == i && items[0].z == i / 3;
      EXPECT_TRUE(same) << "item " << i;
    }
    EXPECT_EQ(s.node_count(), std::size_t{kItems} + 2);
    StaticStore warming;
    for (int i = 0; i <= (1 << 19); ++i) warming.append(i / kRows, i % kRows, {i, 0, 0});
    warming = StaticStore();
    warming.append(1, 2, {7, 0, 0});
    EXPECT_EQ(items_of(warming, 1, 2).size(), 1u);
  }
  allow_second_thread(true);
}

// The writers' line: jobs in order on the second thread, or on the calling
// thread as it waits for them; a failed job ends the line.
TEST(JobsBeside, RunInOrderAndStopAtTheFirstThatThrows) {
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two ? "two threads" : "one thread");
    allow_second_thread(two);
    std::atomic<int> next{0};
    std::array<int, 4> order{-1, -1, -1, -1};
    auto job = [&](std::size_t i) { return [&, i] { order[i] = next++; }; };
    {
      JobsBeside line({job(0), job(1), [] { throw std::runtime_error("disk full"); }, job(3)});
      line.finish(1);
      EXPECT_EQ(order[0], 0);
      line.finish(2);
      EXPECT_EQ(order[1], 1);
      EXPECT_THROW(line.finish(4), std::runtime_error);
      EXPECT_THROW(line.finish(3), std::runtime_error);
      EXPECT_NO_THROW(line.finish(2));
    }
    EXPECT_EQ(order[3], -1);
    EXPECT_EQ(next, 2);
  }
  allow_second_thread(true);
}

TEST(World, ClearingTouchesOnlyTheWorkingRectangle) {
  auto w = testing::make_world();
  for (int x : {9, 10, 29, 30})
    for (int y : {19, 20, 39, 40}) {
      w->karte.at(x, y) = 1;
      w->z.set(x, y, 3);
      w->statics.append(x, y, {4, 0, 0});
    }
  w->rect = Rect{10, 20, 30, 40};
  clear_working_rectangle(*w);
  for (int x : {9, 10, 29, 30})
    for (int y : {19, 20, 39, 40}) {
      const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
      EXPECT_EQ(w->karte.at(x, y), inside ? 0 : 1) << x << "," << y;
      EXPECT_EQ(w->statics.has_list(x, y), !inside) << x << "," << y;
      EXPECT_EQ(w->z.at(x, y), 3);  // not cleared here
    }
}

}  // namespace
}  // namespace terravel
