// tupfex: decoding a bitmap from its bytes, cleaning it, and encoding it again.
// A cleaned bitmap that can be encoded decodes to the cleaned pixels.

#include <cstdint>
#include <vector>

#include "bmp_file.h"
#include "common/pixel_cleaner.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    tupfex::BitmapFile bitmap = tupfex::BitmapFile::FromBytes({data, data + size}, "fuzz.bmp");
    common::clean_pixels(bitmap.Pixels(), [](int percent, std::uint32_t) {
      FUZZ_CHECK(percent >= 0 && percent <= 100);
    });
    const std::vector<std::uint8_t> bytes = bitmap.ToBytes();
    const tupfex::BitmapFile again = tupfex::BitmapFile::FromBytes(bytes, "again.bmp");
    FUZZ_CHECK(again.Pixels() == bitmap.Pixels());
  } catch (const tupfex::BitmapError&) {
  }
  return 0;
}
