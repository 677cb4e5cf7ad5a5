#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/pixel_cleaner.h"

namespace tupfex {

struct CleanResult {
  std::int64_t repainted = 0;
  std::filesystem::path output;
};

// bitmap_new.bmp in the folder of `input`.
std::filesystem::path OutputPathFor(const std::filesystem::path& input);

// Loads `input`, cleans it and saves it as bitmap_new.bmp in the same folder and in the
// same format. Throws BitmapError when the input cannot be loaded or the output cannot
// be saved; an output file is then neither created nor changed.
CleanResult CleanBitmapFile(const std::filesystem::path& input,
                            const common::ProgressFn& progress = {});

// "N Ein-Pixel-Fehler bereinigt."
std::string CountMessage(std::int64_t repainted);

}  // namespace tupfex
