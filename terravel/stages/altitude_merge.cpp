// Placeholder until this unit is written.
#include "stages/altitude_merge.h"

namespace terravel {

void merge_altitude(World&, const MountainTable&) {}

}  // namespace terravel
