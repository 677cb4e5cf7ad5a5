// Placeholder until this unit is written.
#include "stages/bitmaps.h"

namespace terravel {

void load_bitmaps(World&, const std::filesystem::path&) {}

}  // namespace terravel
