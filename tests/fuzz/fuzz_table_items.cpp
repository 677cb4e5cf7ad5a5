// items.txt: the item placement table.

#include "scripts/item_table.h"
#include "terravel_fuzz.h"

// Only the parsing is exercised: the table is dropped as soon as it is read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader(
      [&] { terravel::read_item_table(fuzz::table_text("scripts/items.txt", data, size)); });
  return 0;
}
