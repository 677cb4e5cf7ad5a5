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

// The draws random_between(rng, a, b) takes: none for equal bounds and for
// a = b + 1, else one.
inline int random_between_draws(std::int32_t a, std::int32_t b) {
  if (a == b) return 0;
  return static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1u == 0 ? 0 : 1;
}

// Advances the generator by n draws at once, as n calls of random_draw would,
// in O(log n): the step is an affine map of the state, and maps compose.
inline void random_skip(Random& rng, std::uint64_t n) {
  std::uint32_t mul = 1, add = 0;                         // the map of the draws taken so far
  std::uint32_t step_mul = 214013u, step_add = 2531011u;  // the map of 2^k draws
  rng.draws += n;
  for (; n != 0; n >>= 1) {
    if (n & 1) {
      mul *= step_mul;
      add = add * step_mul + step_add;
    }
    step_add = step_add * step_mul + step_add;
    step_mul *= step_mul;
  }
  rng.state = rng.state * mul + add;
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
