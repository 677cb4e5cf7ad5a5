/*
 * Runs one cleaning job, from loading the bitmap through repainting it in place to saving, and
 * works out the paths involved.
 */
#include "clean_job.h"

#include <system_error>

#include "bmp_file.h"

namespace tupfex {

std::filesystem::path OutputPathFor(const std::filesystem::path& input) {
  return input.parent_path() / "bitmap_new.bmp";
}

std::filesystem::path WholePath(const std::filesystem::path& written) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(written, error);
  // Normalising is purely textual: a/../b becomes b even where a is a symbolic link.
  return (error ? written : whole).lexically_normal();
}

CleanResult CleanBitmapFile(const std::filesystem::path& input, const common::ProgressFn& progress,
                            const std::filesystem::path& output) {
  InPlaceBitmap bitmap(input);
  CleanResult result;
  result.repainted = common::clean_columns(bitmap, {progress}).count;
  result.output = output.empty() ? OutputPathFor(input) : output;
  // Must follow the cleaning, because it writes the bytes as they stand now.
  bitmap.Save(result.output);
  result.note = bitmap.Note();
  return result;
}

}  // namespace tupfex
