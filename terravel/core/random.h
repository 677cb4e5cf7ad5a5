#pragma once

#include <cstdint>

namespace terravel {

// Where a compile's random numbers come from.
//  - sequential: one linear congruential generator walked in the stages'
//    documented cell order, so every draw depends on all draws before it (the
//    menu's mode and the command line's default);
//  - local: every draw is a hash of the seed, the stage, the cell it is taken
//    for and its number among that cell's draws, so that an edit changes only
//    the draws of the cells it reaches, and any cells may be worked on in any
//    order or on any thread.
enum class DrawMode : std::uint8_t { sequential, local };

// The stages that draw, for local draws: the same cell draws other numbers in
// each of them. Worlds compiled with local draws hash these numbers, so each
// keeps its number for good: a new stage's is appended before end_, and names
// its stage in stages/stage_list.h.
enum class DrawStage : std::uint8_t {
  conversion = 1,
  mountains = 2,
  mountain_tops = 3,
  coast = 4,
  texture = 5,
  cliffs = 6,
  item_smoothing = 7,
  altitude_merge = 8,
  items = 9,
  map_writer = 10,
  end_,  // one past the last number
};

// The one random source of every stage. Sequential: a linear congruential
// generator whose results are bits 16 to 30 of the state; stages draw in their
// documented cell order, so a seed fixes every output byte. Local: see
// DrawMode; a stage positions the generator at a cell with random_at before
// the cell's draws.
struct Random {
  std::uint32_t state = 0;
  std::uint64_t draws = 0;  // number of draws taken, for tests and diagnostics
  DrawMode mode = DrawMode::sequential;
  // Local draws only: the mixed seed, the position and the number of draws
  // taken at it, and the key of the position (made at its first draw).
  DrawStage stage{};
  std::uint64_t seed_key = 0;
  std::uint64_t cell = 0;
  std::uint64_t counter = 0;
  std::uint64_t cell_key = 0;
};

// The SplitMix64 finaliser: every input bit reaches every output bit.
constexpr std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

inline void random_seed(Random& rng, std::uint32_t seed, DrawMode mode = DrawMode::sequential) {
  rng.state = seed;
  rng.mode = mode;
  rng.seed_key = mix64(seed ^ 0x6A09E667F3BCC909u);
  rng.counter = 0;
}

// Positions local draws at cell (x, y) of `stage`: the cell's draws start again
// from its first. Sequential draws ignore it.
inline void random_at(Random& rng, DrawStage stage, int x, int y) {
  if (rng.mode != DrawMode::local) return;
  rng.stage = stage;
  rng.cell = std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
  rng.counter = 0;
}

// Local draws in parts, for a stage that draws for many cells: the part of a
// cell's key that one column of one stage shares, the key of a cell from it,
// and the bits of the cell's draw number `counter` (1 for its first).
constexpr std::uint64_t local_column_part(DrawStage stage, int x) {
  return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) +
         static_cast<std::uint64_t>(stage) * 0x9E3779B97F4A7C15u;
}
constexpr std::uint64_t local_cell_key(std::uint64_t seed_key, std::uint64_t column_part, int y) {
  return mix64(seed_key ^ mix64(column_part + static_cast<std::uint32_t>(y)));
}
constexpr std::uint64_t local_bits_of(std::uint64_t cell_key, std::uint64_t counter) {
  return mix64(cell_key + counter * 0xD1B54A32D192ED03u);
}

// The next 64 random bits of local draws: a hash of (seed, stage, cell, number).
inline std::uint64_t local_bits(Random& rng) {
  if (rng.counter == 0)
    rng.cell_key = mix64(rng.seed_key ^ mix64(rng.cell + static_cast<std::uint64_t>(rng.stage) *
                                                             0x9E3779B97F4A7C15u));
  ++rng.counter;
  return local_bits_of(rng.cell_key, rng.counter);
}

inline std::int32_t random_draw(Random& rng) {
  ++rng.draws;
  // The top 15 bits, as the sequential results have 15.
  if (rng.mode == DrawMode::local) return static_cast<std::int32_t>(local_bits(rng) >> 49);
  rng.state = rng.state * 214013u + 2531011u;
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
// Sequential draws only.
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

// A local draw from 0 to n - 1 (0 < n <= 2^32), every value equally likely:
// the high half of the 64-bit bits times n, and another draw when the low half
// falls where some values would have one chance more (Lemire's method).
// One try of it on the bits x: true when x gives a value, put in `value`.
inline bool local_below_try(std::uint64_t x, std::uint32_t n, std::uint32_t& value) {
#if defined(__SIZEOF_INT128__)
  // x * n as 128 bits, in one multiplication.
  __extension__ using Wide = unsigned __int128;
  const Wide product = Wide{x} * n;
  const auto low = static_cast<std::uint64_t>(product);
  value = static_cast<std::uint32_t>(product >> 64);
#else
  // x * n as 128 bits, from two 64-bit products.
  const std::uint64_t low_part = (x & 0xFFFFFFFFu) * n;
  const std::uint64_t high_part = (x >> 32) * n;
  const std::uint64_t low = low_part + (high_part << 32);
  value = static_cast<std::uint32_t>((high_part >> 32) + (low < low_part ? 1u : 0u));
#endif
  // The values with one chance more need a low half below 2^64 mod n, which
  // is below n: the division is only made for such a rare low half.
  return low >= n || low >= (0u - std::uint64_t{n}) % n;
}
inline std::uint32_t local_below(Random& rng, std::uint32_t n) {
  for (std::uint32_t value = 0;;)
    if (local_below_try(local_bits(rng), n, value)) return value;
}
// The same from a cell's key, `counter` the number of its draws taken so far.
inline std::uint32_t local_below_of(std::uint64_t cell_key, std::uint64_t& counter,
                                    std::uint32_t n) {
  for (std::uint32_t value = 0;;)
    if (local_below_try(local_bits_of(cell_key, ++counter), n, value)) return value;
}

// random_between(rng, a, b) for local draws, worked out once for many draws:
// the result is a + local_below(n), or a without a draw when n is 0.
struct LocalBetween {
  std::int32_t a = 0;
  std::uint32_t n = 0;
};
inline LocalBetween local_between(std::int32_t a, std::int32_t b) {
  if (a == b) return {a, 0};
  const auto d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1u);
  if (d == 0) return {a, 0};
  const std::int64_t span = d < 0 ? -std::int64_t{d} : d;
  return {a, static_cast<std::uint32_t>(span < 32768 ? span : 32768)};
}
inline std::int32_t local_between_of(const LocalBetween& between, std::uint64_t cell_key,
                                     std::uint64_t& counter) {
  if (between.n == 0) return between.a;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(between.a) +
                                   local_below_of(cell_key, counter, between.n));
}

// A value from a to b. Equal bounds, and a = b + 1, take no draw. For b < a - 1
// the span is negative and the result lies from a upward, as the remainder of a
// non-negative draw keeps its sign. Sequential results lie within 32768 of a,
// as a draw has 15 bits; local results take the same values, each equally
// likely.
inline std::int32_t random_between(Random& rng, std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  const auto d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1u);
  if (d == 0) return a;
  std::int64_t rem = 0;
  if (rng.mode == DrawMode::local) {
    ++rng.draws;
    rem = local_below(rng, local_between(a, b).n);
  } else {
    // The remainder of a non-negative draw takes the magnitude of the span and
    // a plus sign either way: one 32-bit division.
    const std::uint32_t span =
        d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
    rem = static_cast<std::uint32_t>(random_draw(rng)) % span;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(rem));
}

}  // namespace terravel
