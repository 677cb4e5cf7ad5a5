// Placeholder until this unit is written.
#include "stages/item_placement.h"

namespace terravel {

ItemTable read_item_table(const std::filesystem::path&) { return {}; }
void place_items(World&, const ItemTable&, std::int32_t) {}

}  // namespace terravel
