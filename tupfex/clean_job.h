#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/pixel_cleaner.h"

namespace tupfex {

struct CleanResult {
  std::int64_t repainted = 0;
  std::filesystem::path output;
  std::string note;  // to be said once: a PNG input is saved as a 24-bit BMP
};

// bitmap_new.bmp in the folder of `input`.
std::filesystem::path OutputPathFor(const std::filesystem::path& input);

// A written file as tupfex names it to the user: its whole path, without `.` and `..`
// (the path as given when the working folder cannot be read).
std::filesystem::path WholePath(const std::filesystem::path& written);

// Loads `input`, cleans it and saves it in the same format as `output`, or as
// bitmap_new.bmp in the same folder when `output` is empty. A PNG input is saved as the
// 24-bit BMP of its pixels, which the result's note says. Throws BitmapError when the
// input cannot be loaded or the output cannot be saved; an output file is then neither
// created nor changed.
CleanResult CleanBitmapFile(const std::filesystem::path& input,
                            const common::ProgressFn& progress = {},
                            const std::filesystem::path& output = {});

}  // namespace tupfex
