// color_coast.txt: the coast colour pairs, and the item altitude offsets
// the coast stages draw from them.

#include "scripts/colour_tables.h"
#include "stages/coast_transitions.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::ColourTables tables = terravel::read_colour_tables(
        {"", "scripts/color_area.txt"}, fuzz::table_text("scripts/color_coast.txt", data, size));
    terravel::Random rng;
    terravel::coast_item_offset(rng, tables.coast, static_cast<std::int32_t>(tables.coast.size()));
  });
  return 0;
}
