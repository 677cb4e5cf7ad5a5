// tupfex's cleaning of a bitmap file into a new file, as its command line does
// it: the input is the painted bitmap. A bitmap that cannot be cleaned must be
// refused with a BitmapError and no output file; one that is cleaned must give
// an output file that loads to the pixels the cleaning gives in memory.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bitmap_error.h"
#include "bmp_file.h"
#include "clean_job.h"
#include "common/pixel_cleaner.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = fuzz::put_file("painted.bmp", fuzz::as_text(data, size));
  const std::filesystem::path output = input.parent_path() / "cleaned.bmp";
  std::error_code ec;
  std::filesystem::remove(output, ec);
  try {
    tupfex::CleanBitmapFile(input, {}, output);
  } catch (const tupfex::BitmapError&) {
    FUZZ_CHECK(!std::filesystem::exists(output));
    return 0;
  }
  tupfex::BitmapFile expected = tupfex::BitmapFile::FromBytes({data, data + size}, "fuzz.bmp");
  common::clean_pixels(expected.Pixels(), {});
  FUZZ_CHECK(tupfex::BitmapFile::Load(output).Pixels() == expected.Pixels());
  return 0;
}
