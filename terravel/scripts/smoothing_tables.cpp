// Placeholder until this unit is written.
#include "scripts/smoothing_tables.h"

namespace terravel {

TextureSmoothRules read_texture_smooth_rules(const std::filesystem::path&) { return {}; }
ItemsSmoothRules read_items_smooth_rules(const std::filesystem::path&) { return {}; }

}  // namespace terravel
