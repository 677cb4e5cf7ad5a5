// Loading karte.bmp and mapz.bmp into the grids. The input is karte.bmp, then
// the separator and mapz.bmp; without a separator mapz.bmp is a copy of karte.bmp.

#include "stages/bitmaps.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto parts = fuzz::split_parts(input, 2);
  const bool one_file = parts[0].size() == input.size();
  const auto bmp_dir = fuzz::put_file("bmp/karte.bmp", parts[0]).parent_path();
  fuzz::put_file("bmp/mapz.bmp", one_file ? parts[0] : parts[1]);
  fuzz::run_reader([&] { terravel::load_bitmaps(fuzz::shared_world(), bmp_dir); });
  return 0;
}
