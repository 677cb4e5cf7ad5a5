// Placeholder until this unit is written.
#include "scripts/colour_tables.h"

namespace terravel {

ColourTables read_colour_tables(const std::filesystem::path&) { return {}; }

}  // namespace terravel
