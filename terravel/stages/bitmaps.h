#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/world.h"

namespace terravel {

// An input bitmap that cannot be opened or used: the common error path's
// text, and the file it is about. `refused`: the file was there and could be
// read, but holds no picture the reader takes (the command line ends with
// status 2 then, not through the error path's status).
class BitmapFileError : public FatalError {
 public:
  BitmapFileError(std::filesystem::path file, const std::string& console_text, bool refused = false)
      : FatalError(console_text), file_(std::move(file)), refused_(refused) {}
  const std::filesystem::path& file() const { return file_; }
  bool refused() const { return refused_; }

 private:
  std::filesystem::path file_;
  bool refused_ = false;
};

// The files that may hold a world's picture `stem` ("karte" or "mapz") in
// bmp_dir: STEM.bmp, then STEM.png.
std::vector<std::filesystem::path> picture_candidates(const std::filesystem::path& bmp_dir,
                                                      std::string_view stem);

// The file that is read for it: STEM.bmp, or STEM.png where STEM.bmp is
// absent; STEM.bmp when neither is there (whose reading then says so). Both
// there is a BitmapFileError that names both.
std::filesystem::path picture_path(const std::filesystem::path& bmp_dir, std::string_view stem);

// Loads the karte picture (picture_path) into World::karte and the mapz
// picture into World::mapz, then runs `after_karte`, which may use
// World::karte but not World::mapz, and `after_mapz`, which may use neither:
// with a second thread, two BMPs are read half each on both threads and then
// `after_mapz` runs beside `after_karte`; a PNG's mapz and then `after_mapz`
// run beside karte and `after_karte`. Each picture is read by its own header; where mapz is smaller
// than karte the cells beyond it take offset 0, where larger its top-left part
// is used (a warning each). A missing or unusable picture takes the common
// error path (BitmapFileError) before anything is loaded; a pixel that names
// no colour of its palette is found while it is loaded.
void load_bitmaps(World& world, const std::filesystem::path& bmp_dir,
                  const std::function<void()>& after_karte = {},
                  const std::function<void()>& after_mapz = {});

// Loads the pictures load_bitmaps reads into World::karte and World::mapz
// over `region` only, as load_bitmaps leaves those cells: for a compile over
// a part of the map, whose stages read no pixel outside `region`. False,
// with nothing loaded, where the two pictures do not both hold exactly the
// map (the whole load then says what it does about their sizes) or one has
// a note to give; a picture that cannot be read takes the common error path
// as in load_bitmaps.
bool load_bitmap_region(World& world, const std::filesystem::path& bmp_dir, const Rect& region);

// The size in a bitmap's header; a negative height means rows stored top-down.
struct BitmapSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Reads one input picture the way load_bitmaps does, for checks that need more
// of its pixels than the grids keep: `row` gets each row from the top (y = 0),
// `width` pixels of three bytes each, blue, green and red. A picture the
// loader refuses takes the common error path.
BitmapSize read_bitmap_rows(
    const std::filesystem::path& file,
    const std::function<void(int y, const std::uint8_t* bgr, int width)>& row);

}  // namespace terravel
