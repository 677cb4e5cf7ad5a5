// Placeholder until this unit is written.
#include "scripts/mountain_table.h"

namespace terravel {

MountainTable read_mountain_table(const std::filesystem::path&) { return {}; }

}  // namespace terravel
