// texture_cliff.txt: the cliff table.

#include "scripts/cliff_table.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto scripts = fuzz::put_table("texture_cliff.txt", data, size);
  fuzz::run_reader([&] { terravel::read_cliff_table(scripts); });
  return 0;
}
