// color_area.txt: the terrain colour list and its colour map.

#include "scripts/colour_tables.h"
#include "terravel_fuzz.h"

// Parses the input as the area table beside an empty coast table, then maps each rule's colour to
// its index. Only presence is checked, so rules that share a colour pass whichever index is kept.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::ColourTables tables = terravel::read_colour_tables(
        fuzz::table_text("scripts/color_area.txt", data, size), {"", "scripts/color_coast.txt"});
    terravel::ColourMap<std::uint32_t> map;
    for (std::size_t i = 0; i < tables.area.size(); ++i)
      map.insert(tables.area[i].colour, static_cast<std::uint32_t>(i));
    for (const terravel::ColorRule& rule : tables.area)
      FUZZ_CHECK(map.find(rule.colour) != nullptr);
  });
  return 0;
}
