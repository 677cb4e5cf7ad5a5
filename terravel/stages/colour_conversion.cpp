// Placeholder until this unit is written.
#include "stages/colour_conversion.h"

namespace terravel {

void convert_colours(World&, const ColourTables&, const TextureGroups&) {}

}  // namespace terravel
