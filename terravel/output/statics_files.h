#pragma once

#include "core/world.h"

namespace terravel {

// Writes the statics index and data files named by config.dat, consuming the
// item lists of the working rectangle, and prints the item count.
void write_statics_files(World& world);

}  // namespace terravel
