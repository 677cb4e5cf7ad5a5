#include "common/pixel_cleaner.h"

#include <algorithm>

#include "common/color_list.h"

namespace common {

int progress_percent(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  // With n = x * height + y, 100 * n / (width * height) = (m + b / height) / width, where
  // 100 * y = a * height + b and m = 100 * x + a. Every term stays far below 2^63, while
  // 100 * n itself would not for the largest bitmaps. As 0 <= b / height < 1, the ceiling
  // is m / width rounded down, plus one unless both m % width and b are 0.
  const std::int64_t a = 100 * y / height;
  const std::int64_t b = 100 * y % height;
  const std::int64_t m = 100 * x + a;
  return static_cast<int>(m / width + ((m % width != 0 || b != 0) ? 1 : 0));
}

namespace {

// The first row y of column x at which progress_percent exceeds `shown`, or `height` when
// it stays at or below it for the whole column. progress_percent(x, y) > shown holds
// exactly when 100 * y > (shown * width - 100 * x) * height.
int first_row_above(int shown, std::int64_t x, std::int64_t width, std::int64_t height) {
  const std::int64_t t = shown * width - 100 * x;
  if (t < 0) return 0;
  if (t >= 100) return static_cast<int>(height);
  return static_cast<int>(std::min<std::int64_t>(t * height / 100 + 1, height));
}

// A strip is at most 64 columns wide (a megabyte of colours for a full map, which stays
// in the cache while it is cleaned), and narrower where its columns are so tall that it
// would hold more than this many pixels.
constexpr std::int64_t kStripPixels = 1024 * 1024;
constexpr int kMaxStripWidth = 64;

constexpr int kBlock = 8;

// Whether each of the pixels y .. y + kBlock - 1 of the centre column lies in a 2 x 2
// square of its own colour. Without a branch, so that the rows are tested side by side.
bool all_in_squares(const std::uint32_t* left, const std::uint32_t* centre,
                    const std::uint32_t* right, int y) {
  unsigned all = 1;
  for (int k = y; k < y + kBlock; ++k) {
    const std::uint32_t c = centre[k];
    const unsigned l = left[k] == c;
    const unsigned upper_left = left[k - 1] == c;
    const unsigned up = centre[k - 1] == c;
    const unsigned upper_right = right[k - 1] == c;
    const unsigned r = right[k] == c;
    const unsigned lower_right = right[k + 1] == c;
    const unsigned down = centre[k + 1] == c;
    const unsigned lower_left = left[k + 1] == c;
    all &= (l & upper_left & up) | (up & upper_right & r) | (r & lower_right & down) |
           (down & lower_left & l);
  }
  return all != 0;
}

// One run of the cleaner over a bitmap: what carries from column to column.
struct Run {
  const CleanOptions& options;
  int width;
  int height;
  TColorList neighbours;
  OnePixelErrors errors;
  std::vector<Repaint> repaints;
  int shown = 0;  // every pixel tested lies past the start, so the first one reports
  std::uint32_t last_tested = 0;
};

// Tests pixel (x, y), the y-th of the centre column, and repaints it when it lies in no
// square of its own colour.
void clean_pixel(Run& run, int x, int y, const std::uint32_t* left, std::uint32_t* centre,
                 const std::uint32_t* right) {
  const std::uint32_t c = centre[y];
  const std::uint32_t l = left[y];
  const std::uint32_t upper_left = left[y - 1];
  const std::uint32_t up = centre[y - 1];
  const std::uint32_t upper_right = right[y - 1];
  const std::uint32_t r = right[y];
  const std::uint32_t lower_right = right[y + 1];
  const std::uint32_t down = centre[y + 1];
  const std::uint32_t lower_left = left[y + 1];

  const bool in_a_square =
      (l == c && upper_left == c && up == c) || (up == c && upper_right == c && r == c) ||
      (r == c && lower_right == c && down == c) || (down == c && lower_left == c && l == c);
  if (in_a_square) return;

  TColorList& neighbours = run.neighbours;
  neighbours.Clear();
  neighbours.AddColor(l);
  neighbours.AddColor(upper_left);
  neighbours.AddColor(up);
  neighbours.AddColor(upper_right);
  neighbours.AddColor(r);
  neighbours.AddColor(lower_right);
  neighbours.AddColor(down);
  neighbours.AddColor(lower_left);
  const std::uint32_t colour = neighbours.MostFrequentColor();
  ++run.errors.count;
  if (colour == c) return;
  ++run.errors.repainted;
  if (run.errors.first.size() < run.options.positions) run.errors.first.emplace_back(x, y);
  centre[y] = colour;
  run.repaints.push_back({x, y, colour});
}

// Cleans column x, whose neighbours are `left` (cleaned already) and `right` (not yet).
void clean_column(Run& run, int x, const std::uint32_t* left, std::uint32_t* centre,
                  const std::uint32_t* right) {
  const int height = run.height;
  int next_report = first_row_above(run.shown, x, run.width, height);
  for (int y = 1; y <= height - 2;) {
    // Most pixels pass, a block at a time; a block with a pixel that fails, or with a
    // progress report due, goes pixel by pixel.
    if (y + kBlock - 1 <= height - 2 && y + kBlock - 1 < next_report &&
        all_in_squares(left, centre, right, y)) {
      y += kBlock;
      run.last_tested = centre[y - 1];
      continue;
    }
    for (const int stop = std::min(y + kBlock, height - 1); y < stop; ++y) {
      if (y >= next_report) {
        run.shown = progress_percent(x, y, run.width, height);
        if (run.options.progress) run.options.progress(run.shown, centre[y]);
        next_report = first_row_above(run.shown, x, run.width, height);
      }
      run.last_tested = centre[y];
      clean_pixel(run, x, y, left, centre, right);
    }
  }
}

}  // namespace

void BufferColumns::read_columns(int first, int count, std::uint32_t* out,
                                 std::size_t pitch) const {
  for (int y = 0; y < image_.height; ++y) {
    const std::uint32_t* in = image_.scan_line(y) + first;
    for (int i = 0; i < count; ++i)
      out[static_cast<std::size_t>(i) * pitch + static_cast<std::size_t>(y)] = in[i];
  }
}

void BufferColumns::write(std::span<const Repaint> repaints) {
  for (const Repaint& r : repaints) image_.at(r.x, r.y) = r.colour;
}

int strip_width(int height) {
  const std::int64_t fits = kStripPixels / std::max(height, 1) - 2;
  return static_cast<int>(std::clamp<std::int64_t>(fits, 1, kMaxStripWidth));
}

OnePixelErrors clean_columns(PixelColumns& image, const CleanOptions& options) {
  Run run{options, image.width(), image.height(), {}, {}, {}};
  const int width = run.width;
  const int height = run.height;
  if (width < 3 || height < 3) return {};
  const int strip = options.strip_width > 0 ? options.strip_width : strip_width(height);

  // Columns first - 1 .. first + count of the strip, one after another: the one to the
  // left already cleaned, the one to the right not yet. The columns lie a cache line more
  // than a multiple of 64 bytes apart: at a power of two, copying a row into them would
  // have every column compete for the same few cache sets.
  const std::size_t h = (static_cast<std::size_t>(height) + 15) / 16 * 16 + 16;
  std::vector<std::uint32_t> columns((static_cast<std::size_t>(strip) + 2) * h);
  image.read_columns(0, 2, columns.data(), h);

  for (int first = 1; first <= width - 2;) {
    const int count = std::min(strip, width - 1 - first);
    image.read_columns(first + 1, count, columns.data() + 2 * h, h);
    for (int i = 1; i <= count; ++i) {
      std::uint32_t* centre = columns.data() + static_cast<std::size_t>(i) * h;
      clean_column(run, first + i - 1, centre - h, centre, centre + h);
    }
    image.write(run.repaints);
    run.repaints.clear();
    // The last cleaned column and the first one not yet cleaned start the next strip.
    std::copy_n(columns.data() + static_cast<std::size_t>(count) * h, 2 * h, columns.data());
    first += count;
  }

  if (options.progress) options.progress(run.shown, run.last_tested);
  return std::move(run.errors);
}

std::int64_t clean_pixels(PixelBuffer& image, const ProgressFn& progress) {
  BufferColumns columns(image);
  return clean_columns(columns, {progress}).count;
}

}  // namespace common
