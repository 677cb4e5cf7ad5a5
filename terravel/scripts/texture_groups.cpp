// Placeholder until this unit is written.
#include "scripts/texture_groups.h"

namespace terravel {

TextureGroups read_texture_groups(const std::filesystem::path&) { return {}; }
std::int32_t pick_group_tile(const TextureGroups&, std::int32_t, Random&) { return 0; }

}  // namespace terravel
