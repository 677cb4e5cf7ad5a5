#include "pixel_cleaner.h"

#include <algorithm>

#include "color_list.h"

namespace tupfex {

int ProgressPercent(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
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

// The first row y of column x at which ProgressPercent exceeds `shown`, or `height` when
// it stays at or below it for the whole column. ProgressPercent(x, y) > shown holds
// exactly when 100 * y > (shown * width - 100 * x) * height.
int FirstRowAbove(int shown, std::int64_t x, std::int64_t width, std::int64_t height) {
  const std::int64_t t = shown * width - 100 * x;
  if (t < 0) return 0;
  if (t >= 100) return static_cast<int>(height);
  return static_cast<int>(std::min<std::int64_t>(t * height / 100 + 1, height));
}

}  // namespace

std::int64_t CleanPixels(PixelBuffer& image, const ProgressFn& progress) {
  const int width = image.width;
  const int height = image.height;
  if (width < 3 || height < 3) return 0;

  TColorList neighbours;
  std::int64_t repainted = 0;
  int shown = 0;  // every pixel tested lies past the start, so the first one reports
  std::uint32_t last_tested = 0;

  for (int x = 1; x <= width - 2; ++x) {
    int next_report = FirstRowAbove(shown, x, width, height);
    for (int y = 1; y <= height - 2; ++y) {
      const std::uint32_t* above = image.ScanLine(y - 1);
      std::uint32_t* row = image.ScanLine(y);
      const std::uint32_t* below = image.ScanLine(y + 1);
      const std::uint32_t c = row[x];

      if (y >= next_report) {
        shown = ProgressPercent(x, y, width, height);
        if (progress) progress(shown, c);
        next_report = FirstRowAbove(shown, x, width, height);
      }
      last_tested = c;

      const std::uint32_t left = row[x - 1];
      const std::uint32_t upper_left = above[x - 1];
      const std::uint32_t up = above[x];
      const std::uint32_t upper_right = above[x + 1];
      const std::uint32_t right = row[x + 1];
      const std::uint32_t lower_right = below[x + 1];
      const std::uint32_t down = below[x];
      const std::uint32_t lower_left = below[x - 1];

      const bool in_a_square = (left == c && upper_left == c && up == c) ||
                               (up == c && upper_right == c && right == c) ||
                               (right == c && lower_right == c && down == c) ||
                               (down == c && lower_left == c && left == c);
      if (in_a_square) continue;

      neighbours.Clear();
      neighbours.AddColor(left);
      neighbours.AddColor(upper_left);
      neighbours.AddColor(up);
      neighbours.AddColor(upper_right);
      neighbours.AddColor(right);
      neighbours.AddColor(lower_right);
      neighbours.AddColor(down);
      neighbours.AddColor(lower_left);
      row[x] = neighbours.MostFrequentColor();
      ++repainted;
    }
  }

  if (progress) progress(shown, last_tested);
  return repainted;
}

}  // namespace tupfex
