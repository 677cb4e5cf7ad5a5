// texture_smooth.txt: the texture smoothing rules and their index.

#include "scripts/smoothing_tables.h"
#include "stages/texture_smoothing.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto scripts = fuzz::put_table("texture_smooth.txt", data, size);
  fuzz::run_reader([&] {
    const terravel::TextureSmoothRules rules = terravel::read_texture_smooth_rules(scripts);
    const terravel::TextureSmoothing job(rules);
  });
  return 0;
}
