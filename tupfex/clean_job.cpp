#include "clean_job.h"

#include "bmp_file.h"

namespace tupfex {

std::filesystem::path OutputPathFor(const std::filesystem::path& input) {
  return input.parent_path() / "bitmap_new.bmp";
}

CleanResult CleanBitmapFile(const std::filesystem::path& input, const common::ProgressFn& progress,
                            const std::filesystem::path& output) {
  InPlaceBitmap bitmap(input);
  CleanResult result;
  result.repainted = common::clean_columns(bitmap, {progress}).count;
  result.output = output.empty() ? OutputPathFor(input) : output;
  bitmap.Save(result.output);
  result.note = bitmap.Note();
  return result;
}

}  // namespace tupfex
