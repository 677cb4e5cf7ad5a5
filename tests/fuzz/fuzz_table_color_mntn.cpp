// color_mntn.txt: the mountain table and the index the mountain stage builds.

#include "scripts/mountain_table.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::MountainTable table =
        terravel::read_mountain_table(fuzz::table_text("scripts/color_mntn.txt", data, size));
    const terravel::MountainIndex index(table);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Every record is found under its colour, and the first record found is
      // the first of that colour in the file.
      const auto found = index.find(table[i].colour);
      FUZZ_CHECK(!found.empty() && found.front() <= i);
      FUZZ_CHECK(table[found.front()].colour == table[i].colour);
    }
  });
  return 0;
}
