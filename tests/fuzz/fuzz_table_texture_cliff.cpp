// texture_cliff.txt: the cliff table.

#include "scripts/cliff_table.h"
#include "terravel_fuzz.h"

// Parses the input as the cliff table from memory and drops the result unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    terravel::read_cliff_table(fuzz::table_text("scripts/texture_cliff.txt", data, size));
  });
  return 0;
}
