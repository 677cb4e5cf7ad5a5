#pragma once

#include <cstdint>

#include "core/random.h"

namespace terravel {

// A transition slot of the smoothing and coast tables: a value and an optional
// second value (0 = none). A slot with a second value yields either with equal
// chance, by one draw over 0..1.
struct Slot {
  std::int32_t first = 0;
  std::int32_t second = 0;
};

inline std::int32_t pick_slot(const Slot& slot, Random& rng) {
  if (slot.second == 0) return slot.first;
  return random_between(rng, 0, 1) == 0 ? slot.first : slot.second;
}

}  // namespace terravel
