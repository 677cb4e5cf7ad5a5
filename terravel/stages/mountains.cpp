// Placeholder until this unit is written.
#include "stages/mountains.h"

namespace terravel {

void raise_mountains(World&, const MountainTable&, const TextureGroups&) {}

}  // namespace terravel
