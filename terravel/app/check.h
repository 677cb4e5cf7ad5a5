#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/world.h"

namespace terravel {

// `terravel check`: reads every table of the world in `root` (the current
// folder when empty) with the readers of the compile and extraction jobs, then
// looks at what the tables mean together and at the two bitmaps. Writes no
// file and prints nothing; the findings come back ordered by file and line.
std::vector<Finding> check_world(const std::filesystem::path& root = {});

struct CheckOptions {
  bool quiet = false;  // only the summary line
};

// Runs check_world on the current folder and prints one line per finding and
// a summary line on `out`. Returns check_status.
int run_check(const CheckOptions& options, std::FILE* out = stdout);

// "check: N errors, M warnings" (and notes, if any): the last line of a check.
std::string check_summary(const std::vector<Finding>& findings);
// 0 when there is no error or warning (notes do not count), 1 otherwise.
int check_status(const std::vector<Finding>& findings);

// The pixels that the pixel cleaner repaints in the part of `image` that is
// width x height: a pixel none of whose four corner squares is all of its own
// colour takes the most frequent colour of its eight neighbours (of equal
// counts, the one met first), the outermost rows and columns excepted. Pixels
// are visited column by column, as the cleaner visits them, and a repainted
// pixel counts with its new colour for the pixels after it: the image is
// changed. `first` holds the first few positions.
struct OnePixelErrors {
  std::uint64_t count = 0;
  std::vector<std::pair<int, int>> first;
};
OnePixelErrors repaint_one_pixel_errors(Grid<std::int32_t>& image, int width, int height);

}  // namespace terravel
