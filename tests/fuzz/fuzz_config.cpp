// config.dat.

#include "core/config.h"
#include "terravel_fuzz.h"

// Each input passes through a file, since read_config takes a path, into the shared world.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::put_file("config.dat", fuzz::as_text(data, size));
  fuzz::run_reader([&] { terravel::read_config(fuzz::shared_world(), file); });
  return 0;
}
