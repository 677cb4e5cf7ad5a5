#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/world.h"

namespace terravel {

// An input bitmap that cannot be opened or used: the common error path's
// text, and the file it is about.
class BitmapFileError : public FatalError {
 public:
  BitmapFileError(std::filesystem::path file, const std::string& console_text)
      : FatalError(console_text), file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// Loads bmp_dir/karte.bmp into World::karte and bmp_dir/mapz.bmp into World::mapz,
// then runs `after_karte`, which may use World::karte but not World::mapz, and
// `after_mapz`, which may use neither: with a second thread, mapz.bmp and then
// `after_mapz` run beside karte.bmp and `after_karte`. A missing
// or unusable bitmap takes the common error path (BitmapFileError).
void load_bitmaps(World& world, const std::filesystem::path& bmp_dir,
                  const std::function<void()>& after_karte = {},
                  const std::function<void()>& after_mapz = {});

// The size in a bitmap's header; a negative height means rows stored top-down.
struct BitmapSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Reads one input bitmap the way load_bitmaps does, for checks that need more
// of its pixels than the grids keep: `row` gets each row from the top (y = 0),
// `width` pixels of three bytes each, blue, green and red. A bitmap the loader
// refuses takes the common error path.
BitmapSize read_bitmap_rows(
    const std::filesystem::path& file,
    const std::function<void(int y, const std::uint8_t* bgr, int width)>& row);

}  // namespace terravel
