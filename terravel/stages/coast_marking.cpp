// Placeholder until this unit is written.
#include "stages/coast_marking.h"

namespace terravel {

void mark_coasts(World&, const ColourTables&) {}

}  // namespace terravel
