#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "stages/coast_marking.h"
#include "test_support.h"

namespace terravel {
namespace {

constexpr std::int32_t kLand = 0x00C000;   // terrain colour a
constexpr std::int32_t kBeach = 0xF0E080;  // its coast colour b
constexpr std::int32_t kSea = 0x0000A0;    // a colour no pair names

ColourTables pairs(std::vector<std::pair<std::uint32_t, std::uint32_t>> list) {
  ColourTables t;
  for (auto [a, b] : list) {
    t.coast.push_back({a, 1, 0, 0});
    t.coast.push_back({b, 2, 0, 0});
  }
  return t;
}

// Works on the square x, y in [0, size), painted by a rule that goes on for
// the two cells beyond it that its far edge probes.
void paint(World& world, int size, const std::function<std::int32_t(int, int)>& colour) {
  for (int x = 0; x < size + 2; ++x)
    for (int y = 0; y < size + 2; ++y) world.karte.at(x, y) = colour(x, y);
  world.rect = Rect{0, 0, size, size};
}

// Checks every visited cell of the square against the expected colour.
void expect_square(const World& world, int size,
                   const std::function<std::int32_t(int, int)>& expected) {
  int wrong = 0;
  for (int x = 0; x < size; ++x)
    for (int y = 0; y < size; ++y)
      if (world.karte.at(x, y) != expected(x, y) && ++wrong <= 5)
        ADD_FAILURE() << "cell (" << x << ", " << y << ") is " << std::hex << world.karte.at(x, y)
                      << ", expected " << expected(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST(CoastMarking, StraightShoreGetsATwoCellBand) {
  auto world = testing::make_world();
  paint(*world, 200, [](int, int y) { return y >= 100 ? kLand : kSea; });
  mark_coasts(*world, pairs({{kLand, kBeach}}));
  expect_square(*world, 200, [](int x, int y) {
    if (y < 100) return kSea;
    // The visited cells stop two short of the low edges of the map only.
    return (y == 100 || y == 101) && x >= 2 ? kBeach : kLand;
  });
}

TEST(CoastMarking, CornerGetsAnLShapedBand) {
  auto world = testing::make_world();
  paint(*world, 200, [](int x, int y) { return x >= 100 && y >= 100 ? kLand : kSea; });
  mark_coasts(*world, pairs({{kLand, kBeach}}));
  expect_square(*world, 200, [](int x, int y) {
    if (x < 100 || y < 100) return kSea;
    return x <= 101 || y <= 101 ? kBeach : kLand;
  });
}

TEST(CoastMarking, SingleOddPixelMarksTheEightCellsTwoAway) {
  auto world = testing::make_world();
  paint(*world, 40, [](int x, int y) { return x == 20 && y == 20 ? kSea : kLand; });
  world->rect = Rect{5, 5, 35, 35};  // keeps the square's own edges out of the test
  mark_coasts(*world, pairs({{kLand, kBeach}}));
  expect_square(*world, 40, [](int x, int y) {
    if (x == 20 && y == 20) return kSea;
    const int dx = x - 20, dy = y - 20;
    const bool two_away = (dx == 0 || dx == 2 || dx == -2) && (dy == 0 || dy == 2 || dy == -2);
    return two_away ? kBeach : kLand;
  });
}

TEST(CoastMarking, PairsAndTheirOrder) {
  // Each case paints a straight shore and marks with a table; the cell (50, 100)
  // on the band shows which coast colour won.
  struct Case {
    const char* what;
    ColourTables table;
    std::int32_t band;
  };
  ColourTables unpaired = pairs({{kSea, 0x111111}});
  unpaired.coast.push_back({kLand, 1, 0, 0});
  const Case cases[] = {
      {"empty table", ColourTables{}, kLand},
      {"unpaired last record", unpaired, kLand},
      {"pair of another colour", pairs({{kSea, 0x111111}}), kLand},
      {"the last pair naming a wins", pairs({{kLand, 0x222222}, {kSea, 1}, {kLand, kBeach}}),
       kBeach},
      {"a coast colour 0 marks nothing", pairs({{kLand, kBeach}, {kLand, 0}}), kLand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = testing::make_world();
    paint(*world, 120, [](int, int y) { return y >= 100 ? kLand : kSea; });
    mark_coasts(*world, c.table);
    EXPECT_EQ(world->karte.at(50, 100), c.band);
    EXPECT_EQ(world->karte.at(50, 102), kLand);
  }
}

TEST(CoastMarking, MarkingSeesTheColoursAsLoaded) {
  // Two shores facing each other three rows apart: painting b in the first
  // would hide the land from the second if pass 1 read its own results.
  auto world = testing::make_world();
  paint(*world, 60, [](int, int y) { return y >= 20 && y < 23 ? kLand : kSea; });
  mark_coasts(*world, pairs({{kLand, kBeach}, {kSea, 0x0000FF}}));
  for (int y = 20; y < 23; ++y) EXPECT_EQ(world->karte.at(30, y), kBeach) << y;
  EXPECT_EQ(world->karte.at(30, 18), 0x0000FF);
  EXPECT_EQ(world->karte.at(30, 19), 0x0000FF);
  EXPECT_EQ(world->karte.at(30, 24), 0x0000FF);
  EXPECT_EQ(world->karte.at(30, 26), kSea);
}

TEST(CoastMarking, EdgesOfTheMapAndTheWorkingRectangle) {
  auto world = testing::make_world();
  // Land over the corners at both ends of the map; outside the map (negative
  // coordinates, the margin) reads as another colour.
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) {
      world->karte.at(x, y) = kLand;
      world->karte.at(kMapWidth - 1 - x, kMapHeight - 1 - y) = kLand;
    }
  world->rect = Rect{0, 0, 20, 20};
  mark_coasts(*world, pairs({{kLand, kBeach}}));
  world->rect = Rect{kMapWidth - 20, kMapHeight - 20, kMapWidth, kMapHeight};
  mark_coasts(*world, pairs({{kLand, kBeach}}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(world->karte.at(0, i), kLand);
    EXPECT_EQ(world->karte.at(1, i), kLand);
    EXPECT_EQ(world->karte.at(i, 1), kLand);
    EXPECT_EQ(world->karte.at(kMapWidth - 1, kMapHeight - 1 - i), kLand);
    EXPECT_EQ(world->karte.at(kMapWidth - 1 - i, kMapHeight - 1), kLand);
  }
  EXPECT_EQ(world->karte.at(5, 8), kBeach) << "the band along the far side of the square";
  EXPECT_EQ(world->karte.at(kMapWidth - 2, 4090), kBeach) << "two columns from the margin";
  EXPECT_EQ(world->karte.at(kMapWidth - 5, kMapHeight - 2), kBeach);
  EXPECT_EQ(world->karte.at(kMapWidth - 5, kMapHeight - 5), kLand);

  // Only cells inside the rectangle are marked, from colours read outside it.
  auto w2 = testing::make_world();
  paint(*w2, 300, [](int, int y) { return y >= 150 ? kLand : kSea; });
  w2->rect = Rect{100, 151, 200, 200};
  mark_coasts(*w2, pairs({{kLand, kBeach}}));
  EXPECT_EQ(w2->karte.at(99, 151), kLand);
  EXPECT_EQ(w2->karte.at(100, 150), kLand);
  EXPECT_EQ(w2->karte.at(100, 151), kBeach) << "its probe at y = 149 lies outside";
  EXPECT_EQ(w2->karte.at(199, 151), kBeach);
  EXPECT_EQ(w2->karte.at(200, 151), kLand);
}

}  // namespace
}  // namespace terravel
