// color_coast.txt: the coast colour pairs, and the item altitude offsets
// the coast stages draw from them.

#include "scripts/colour_tables.h"
#include "stages/coast_transitions.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto scripts = fuzz::put_table("color_coast.txt", data, size);
  fuzz::put_file("scripts/color_area.txt", "");
  fuzz::run_reader([&] {
    const terravel::ColourTables tables = terravel::read_colour_tables(scripts);
    terravel::Random rng;
    terravel::coast_item_offset(rng, tables.coast, static_cast<std::int32_t>(tables.coast.size()));
  });
  return 0;
}
