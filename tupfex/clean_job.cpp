#include "clean_job.h"

#include "bmp_file.h"

namespace tupfex {

std::filesystem::path OutputPathFor(const std::filesystem::path& input) {
  return input.parent_path() / "bitmap_new.bmp";
}

CleanResult CleanBitmapFile(const std::filesystem::path& input,
                            const common::ProgressFn& progress) {
  InPlaceBitmap bitmap(input);
  CleanResult result;
  result.repainted = common::clean_columns(bitmap, {progress}).count;
  result.output = OutputPathFor(input);
  bitmap.Save(result.output);
  return result;
}

std::string CountMessage(std::int64_t repainted) {
  return std::to_string(repainted) + " Ein-Pixel-Fehler bereinigt.";
}

}  // namespace tupfex
