// Placeholder until this unit is written.
#include "stages/cliffs.h"

namespace terravel {

CliffTable read_cliff_table(const std::filesystem::path&) { return {}; }
void place_cliffs(World&, const CliffTable&, int, int) {}

}  // namespace terravel
