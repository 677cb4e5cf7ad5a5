// texture_smooth.txt: the texture smoothing rules and their index.

#include "scripts/smoothing_tables.h"
#include "stages/texture_smoothing.h"
#include "terravel_fuzz.h"

// Parses the rules, then constructs the smoothing job so that its setup also meets whatever rules
// the reader accepts; the job itself is not run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::run_reader([&] {
    const terravel::TextureSmoothRules rules = terravel::read_texture_smooth_rules(
        fuzz::table_text("scripts/texture_smooth.txt", data, size));
    const terravel::TextureSmoothing job(rules);
  });
  return 0;
}
