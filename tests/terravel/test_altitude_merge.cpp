#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/parallel.h"
#include "core/world.h"
#include "stages/altitude_merge.h"
#include "test_support.h"

namespace terravel {
namespace {

constexpr std::int32_t kPlain = 0x00A000;
constexpr std::int32_t kRock = 0x808080;        // exempt
constexpr std::int32_t kHill = 0x606060;        // first record counts, second exempt
constexpr std::int32_t kCrag = 0x404040;        // first record exempt, second not
constexpr std::int32_t kSummit = 0xF0F0F0;      // only a top colour of the table
constexpr std::int32_t kSummitRock = 0xE0E0E0;  // a top colour that has its own exempt record

MountainTable table() {
  auto rec = [](std::int32_t colour, std::int32_t ignore, std::int32_t top = 0) {
    MountainRecord r;
    r.colour = static_cast<std::uint32_t>(colour);
    r.ignore_mapz = ignore;
    r.top_colour = static_cast<std::uint32_t>(top);
    return r;
  };
  return {rec(kRock, 1, kSummit),
          rec(kHill, 0),
          rec(kHill, 1),
          rec(kCrag, 0x10),
          rec(kCrag, 0),
          rec(kSummitRock, 1),
          rec(0x505050, 0, kSummitRock)};
}

TEST(AltitudeMerge, AddsTheOffsetWithExemptionAndCap) {
  struct Case {
    std::int32_t colour, z, offset;
    std::int32_t lo, hi;  // the expected altitude lies from lo to hi
    std::uint64_t draws;
  };
  const Case cases[] = {
      {kPlain, 100, 20, 120, 120, 0},
      {kPlain, 100, 30, 120, 125, 1},
      {kPlain, 130, 0, 130, 130, 0},      // offset 0: left alone, no cap
      {kPlain, -5, -128, -133, -133, 0},  // no lower bound
      {kRock, 126, 50, 126, 126, 0},      // exempt
      {kRock, 130, 5, 120, 125, 1},       // exempt, but capped
      {kRock, 130, 0, 130, 130, 0},
      {kHill, 100, 20, 120, 120, 0},  // only the first record of a colour counts
      {kCrag, 100, 20, 100, 100, 0},
      {kSummit, 100, 20, 120, 120, 0},  // a top colour is not a record's colour
      {kSummitRock, 100, 20, 100, 100, 0},
  };
  const MountainTable t = table();
  auto world = testing::make_world();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "colour " << c.colour << std::dec << " z "
                                      << c.z << " offset " << c.offset);
    world->rect = {7, 9, 8, 10};
    world->karte.at(7, 9) = c.colour;
    world->z.set(7, 9, c.z);
    world->mapz.at(7, 9) = static_cast<std::int8_t>(c.offset);
    world->rng.draws = 0;
    merge_altitude(*world, t);
    EXPECT_GE(world->z.at(7, 9), c.lo);
    EXPECT_LE(world->z.at(7, 9), c.hi);
    EXPECT_EQ(world->rng.draws, c.draws);
  }
}

TEST(AltitudeMerge, WorksOnTheRectangleInCellOrder) {
  auto world = testing::make_world();
  world->rect = {2, 3, 5, 7};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 10; ++y) {
      world->karte.at(x, y) = (x + y) % 2 ? kRock : kPlain;
      world->z.set(x, y, 10 * x + y);
      world->mapz.at(x, y) = 100;
    }
  random_seed(world->rng, 777);
  merge_altitude(*world, table());

  Random expect;
  random_seed(expect, 777);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 10; ++y) {
      std::int32_t z = 10 * x + y;
      if (world->rect.contains(x, y) && (x + y) % 2 == 0) {
        z += 100;
        if (z > 127) z = random_between(expect, 120, 125);
      }
      EXPECT_EQ(world->z.at(x, y), z) << x << "," << y;
    }
  EXPECT_EQ(world->rng.state, expect.state);
}

// Two threads take half the columns each and leave the draws for afterwards:
// one thread and two give the same altitudes and generator, in both draw
// modes, with capped cells on both sides of the split and one altitude that
// only a wide grid holds (in the right half, so that it is stored last).
TEST(AltitudeMerge, TwoThreadsMergeWhatOneThreadMerges) {
  const MountainTable t = table();
  for (const DrawMode mode : {DrawMode::sequential, DrawMode::local}) {
    SCOPED_TRACE(mode == DrawMode::local ? "local" : "sequential");
    std::unique_ptr<World> worlds[2];
    for (const bool two : {false, true}) {
      auto& world = worlds[two] = testing::make_world();
      world->rect = {0, 0, 300, 40};
      for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 40; ++y) {
          const int v = (x * 7 + y * 13) % 23;
          world->karte.at(x, y) = v % 5 == 0 ? kRock : kPlain;
          world->z.set(x, y, 90 + 2 * v);
          world->mapz.at(x, y) = static_cast<std::int8_t>(v % 3 == 0 ? 0 : v - 4);
        }
      world->z.set(250, 20, -32760);
      world->mapz.at(250, 20) = -100;
      random_seed(world->rng, 4242, mode);
      allow_second_thread(two);
      merge_altitude(*world, t);
      allow_second_thread(true);
    }
    EXPECT_TRUE(worlds[1]->z.wide());
    EXPECT_EQ(worlds[1]->z.at(250, 20), -32860);
    EXPECT_GT(worlds[1]->rng.draws, 1000u);
    EXPECT_EQ(worlds[0]->rng.state, worlds[1]->rng.state);
    EXPECT_EQ(worlds[0]->rng.draws, worlds[1]->rng.draws);
    bool same = true;
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 40; ++y) same = same && worlds[0]->z.at(x, y) == worlds[1]->z.at(x, y);
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace terravel
