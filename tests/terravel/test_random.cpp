#include <gtest/gtest.h>

#include <utility>

#include "core/random.h"

namespace terravel {
namespace {

TEST(Random, DrawFollowsTheGeneratorFromTheSeed) {
  Random rng;
  random_seed(rng, 1);
  EXPECT_EQ(random_draw(rng), 41);
  EXPECT_EQ(rng.state, 2745024u);
  EXPECT_EQ(random_draw(rng), 18467);
  EXPECT_EQ(random_draw(rng), 6334);
}

TEST(Random, BetweenUsesTheRemainderOfOneDraw) {
  Random rng;
  random_seed(rng, 1);
  EXPECT_EQ(random_between(rng, 1, 3), 3);  // 1 + 41 rem 3
  EXPECT_EQ(rng.draws, 1u);
}

TEST(Random, EqualBoundsAndAdjacentReversedBoundsTakeNoDraw) {
  Random rng;
  random_seed(rng, 7);
  EXPECT_EQ(random_between(rng, 5, 5), 5);
  EXPECT_EQ(random_between(rng, 5, 4), 5);
  EXPECT_EQ(rng.draws, 0u);
  EXPECT_EQ(rng.state, 7u);
}

TEST(Random, ResultsStayInsideTheirRange) {
  Random rng;
  random_seed(rng, 12345);
  for (int i = 0; i < 10000; ++i) {
    const int v = random_between(rng, 120, 125);
    ASSERT_GE(v, 120);
    ASSERT_LE(v, 125);
  }
  for (int i = 0; i < 1000; ++i) {
    const int v = random_between(rng, -4, 2);
    ASSERT_GE(v, -4);
    ASSERT_LE(v, 2);
  }
}

TEST(Random, ReversedBoundsCountUpwardFromTheFirst) {
  // b < a - 1: the span is negative, and the remainder of a non-negative draw
  // keeps its sign, so the result lies from a to a + (a - b - 1) - 1.
  Random rng;
  random_seed(rng, 1);
  EXPECT_EQ(random_between(rng, 10, 5), 10 + 41 % -4);  // d = -4
  for (int i = 0; i < 1000; ++i) {
    const int v = random_between(rng, 10, 5);
    ASSERT_GE(v, 10);
    ASSERT_LE(v, 13);
  }
}

TEST(Random, ExtremeBoundsWrapLikeThirtyTwoBitArithmetic) {
  Random rng;
  random_seed(rng, 1);
  // d wraps to 0 for the whole 32-bit range: no draw.
  EXPECT_EQ(random_between(rng, INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(rng.draws, 0u);
  EXPECT_EQ(random_between(rng, INT32_MAX - 1, INT32_MAX), INT32_MAX);  // 41 rem 2 = 1
}

// The remainder of the draw as 64-bit signed arithmetic gives it, for spans
// of either sign up to the widest ones.
TEST(Random, BetweenIsTheDrawsSignedRemainder) {
  const std::pair<std::int32_t, std::int32_t> bounds[] = {
      {0, 1},          {0, 2},         {120, 125},     {-4, 2},         {5, 3},
      {10, 5},         {0, INT32_MAX}, {INT32_MIN, 0}, {INT32_MIN, -2}, {7, INT32_MIN},
      {-1, INT32_MIN}, {100, -100},    {0, 32766},     {0, 32767},      {0, 40000}};
  for (const auto& [a, b] : bounds) {
    Random rng, plain;
    random_seed(rng, 99);
    random_seed(plain, 99);
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) -
                                             static_cast<std::uint32_t>(a) + 1u);
    for (int i = 0; i < 200; ++i) {
      const std::int64_t rem = std::int64_t{random_draw(plain)} % std::int64_t{d};
      const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                                      static_cast<std::uint32_t>(rem));
      ASSERT_EQ(random_between(rng, a, b), expected) << a << ".." << b;
    }
  }
}

// Skipping n draws leaves the generator where n draws would.
TEST(Random, SkipEqualsThatManyDraws) {
  for (const std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 1000ull, (1ull << 20) + 3, 5000001ull}) {
    Random drawn, skipped;
    random_seed(drawn, 987654321u);
    random_seed(skipped, 987654321u);
    for (std::uint64_t i = 0; i < n; ++i) random_draw(drawn);
    random_skip(skipped, n);
    EXPECT_EQ(skipped.state, drawn.state) << n;
    EXPECT_EQ(skipped.draws, drawn.draws) << n;
  }
}

}  // namespace
}  // namespace terravel
