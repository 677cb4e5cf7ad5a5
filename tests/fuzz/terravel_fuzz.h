#pragma once

// What the fuzz targets of terravel's readers share.

#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "core/world.h"
#include "fuzz_support.h"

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

// Writes the input as scripts/<name> in the private folder, next to the other
// tables, and returns the scripts folder.
inline std::filesystem::path put_table(std::string_view name, const std::uint8_t* data,
                                       std::size_t size) {
  return put_file(std::string("scripts/") + std::string(name), as_text(data, size)).parent_path();
}

}  // namespace fuzz
