#pragma once

// The cleaning rule of one-pixel errors: tupfex repaints them, terravel's
// check counts them, both with this one implementation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace common {

// A bitmap's pixels as colours 0x00RRGGBB, one scan line per row, rows from the top.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  PixelBuffer() = default;
  PixelBuffer(int w, int h, std::uint32_t fill = 0)
      : width(w),
        height(h),
        pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

  std::uint32_t* scan_line(int y) {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  const std::uint32_t* scan_line(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  std::uint32_t& at(int x, int y) { return scan_line(y)[x]; }
  std::uint32_t at(int x, int y) const { return scan_line(y)[x]; }

  friend bool operator==(const PixelBuffer&, const PixelBuffer&) = default;
};

// Called with the progress in whole percent and the colour of the pixel under test.
using ProgressFn = std::function<void(int percent, std::uint32_t colour)>;

// The ceiling of 100 * (x * height + y) / (width * height), exact for every x < width and
// y < height of a bitmap whose sides fit in 32 bits.
int progress_percent(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// A pixel given a colour other than the one it had.
struct Repaint {
  int x;
  int y;
  std::uint32_t colour;
};

// A bitmap as the cleaner sees it: it reads the colours of a few whole columns at a time,
// left to right, and hands back the pixels it repainted in them.
class PixelColumns {
 public:
  virtual ~PixelColumns() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Puts the colours of columns `first` .. `first + count - 1` into `out`, one column after
  // another `pitch` colours apart: pixel (first + i, y) goes to out[i * pitch + y].
  virtual void read_columns(int first, int count, std::uint32_t* out, std::size_t pitch) const = 0;
  // Gives each pixel of `repaints` its new colour. A pixel is repainted at most once, and
  // never read again after it was.
  virtual void write(std::span<const Repaint> repaints) = 0;
};

// A pixel buffer seen a few columns at a time.
class BufferColumns final : public PixelColumns {
 public:
  explicit BufferColumns(PixelBuffer& image) : image_(image) {}
  int width() const override { return image_.width; }
  int height() const override { return image_.height; }
  void read_columns(int first, int count, std::uint32_t* out, std::size_t pitch) const override;
  void write(std::span<const Repaint> repaints) override;

 private:
  PixelBuffer& image_;
};

// How many columns the cleaner takes at a time from a bitmap of this height: as many as
// fit its cache budget, at least one.
int strip_width(int height);

struct CleanOptions {
  // Called at the first pixel and at every pixel where the whole-number percentage of
  // progress_percent changes, before that pixel is tested; once more at the end with the
  // last percentage and the colour the last pixel had when it was tested. Not called when
  // the bitmap is too small to have pixels to test.
  ProgressFn progress;
  // Columns cleaned at a time; 0: strip_width of the height. The result does not depend
  // on it.
  int strip_width = 0;
  // How many positions of repainted pixels to keep, the first ones tested.
  std::size_t positions = 0;
};

// The pixels that failed the corner test.
struct OnePixelErrors {
  // Every pixel that failed, including those that got their own colour back (the count
  // tupfex reports).
  std::int64_t count = 0;
  // The pixels that got another colour: the ones whose bytes a cleaning changes.
  std::int64_t repainted = 0;
  std::vector<std::pair<int, int>> first;  // (x, y) of the first repainted, in the order tested
};

// Repaints every pixel none of whose four 2 x 2 corner squares is entirely of its own
// colour with the most frequent colour among its eight neighbours (of equal counts, the
// first in the order left, upper left, up, upper right, right, lower right, down, lower
// left). Pixels are tested column by column, from (1, 1) down and then right to
// (width - 2, height - 2), and repainted in place, so a pixel tested later sees the new
// colour of one tested earlier. The outermost rows and columns are never tested. Counts
// every pixel that failed the corner test, including those that got their own colour back,
// and apart from them the pixels that got another one.
//
// The bitmap is cleaned in strips: a strip is copied out with the final colours of the
// column to its left and the old ones of the column to its right, cleaned in the same order
// as the whole, and written back before the next.
OnePixelErrors clean_columns(PixelColumns& image, const CleanOptions& options = {});

// The same on a pixel buffer; returns the count.
std::int64_t clean_pixels(PixelBuffer& image, const ProgressFn& progress = {});

}  // namespace common
