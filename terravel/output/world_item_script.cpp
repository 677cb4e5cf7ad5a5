// Placeholder until this unit is written.
#include "output/world_item_script.h"

namespace terravel {

void write_statics_wsc(World&, const std::filesystem::path&) {}

}  // namespace terravel
