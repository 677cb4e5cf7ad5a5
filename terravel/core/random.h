#pragma once

#include <cstdint>

namespace terravel {

// The one random source of every stage: a linear congruential generator whose
// results are bits 16 to 30 of the state. Stages draw in their documented cell
// order, so a seed fixes every output byte.
struct Random {
  std::uint32_t state = 0;
  std::uint64_t draws = 0;  // number of draws taken, for tests and diagnostics
};

inline void random_seed(Random& rng, std::uint32_t seed) { rng.state = seed; }

inline std::int32_t random_draw(Random& rng) {
  rng.state = rng.state * 214013u + 2531011u;
  ++rng.draws;
  return static_cast<std::int32_t>((rng.state >> 16) & 0x7FFFu);
}

// A value from a to b. Equal bounds, and a = b + 1, take no draw. For b < a - 1
// the span is negative and the result lies from a upward, as the remainder of a
// non-negative draw keeps its sign.
inline std::int32_t random_between(Random& rng, std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  const auto d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1u);
  if (d == 0) return a;
  const std::int64_t r = random_draw(rng);
  const std::int64_t rem = r % static_cast<std::int64_t>(d);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(rem));
}

}  // namespace terravel
