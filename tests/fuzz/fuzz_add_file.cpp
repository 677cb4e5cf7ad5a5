// The add-file's cell patches, applied to the world.

#include "stages/add_file.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::put_file("addfiles/addfile.dat", fuzz::as_text(data, size));
  fuzz::run_reader([&] { terravel::apply_add_file(fuzz::shared_world(), file); });
  return 0;
}
