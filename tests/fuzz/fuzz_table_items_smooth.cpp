// items_smooth.txt: the item smoothing rules and their index.

#include "scripts/smoothing_tables.h"
#include "stages/item_smoothing.h"
#include "terravel_fuzz.h"

// Parses the rules and builds the smoothing job from them without running it. The coast list stays
// empty, so only the rules vary with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::ItemsSmoothRules rules =
        terravel::read_items_smooth_rules(fuzz::table_text("scripts/items_smooth.txt", data, size));
    const std::vector<terravel::ColorRule> coast;
    const terravel::ItemSmoothing job(rules, coast);
  });
  return 0;
}
