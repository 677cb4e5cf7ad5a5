#pragma once

// What the fuzz targets of terravel's readers share.

#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "scripts/table_text.h"

namespace fuzz {

// One world for the life of the process: its grids are large (zeroed as they
// are touched), so making one per input would cost more than the reading.
inline terravel::World& shared_world() {
  static terravel::World* world = new terravel::World;
  return *world;
}

// Runs a reader. The common error path (FatalError, a message for the user)
// is an accepted outcome of bad input; anything else that escapes is a fault.
template <typename Read>
void run_reader(Read&& read) {
  try {
    read();
  } catch (const terravel::FatalError&) {
  }
}

// The input as the text of a rule table that messages call `name`.
inline terravel::TableText table_text(std::string_view name, const std::uint8_t* data,
                                      std::size_t size) {
  return {as_text(data, size), name};
}

}  // namespace fuzz
