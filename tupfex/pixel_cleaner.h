#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tupfex {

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

  std::uint32_t* ScanLine(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* ScanLine(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }
  std::uint32_t& At(int x, int y) { return ScanLine(y)[x]; }
  std::uint32_t At(int x, int y) const { return ScanLine(y)[x]; }

  friend bool operator==(const PixelBuffer&, const PixelBuffer&) = default;
};

// Called with the progress in whole percent and the colour of the pixel under test.
using ProgressFn = std::function<void(int percent, std::uint32_t colour)>;

// The ceiling of 100 * (x * height + y) / (width * height), exact for every x < width and
// y < height of a bitmap whose sides fit in 32 bits.
int ProgressPercent(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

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
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Puts the colours of columns `first` .. `first + count - 1` into `out`, one column after
  // another `pitch` colours apart: pixel (first + i, y) goes to out[i * pitch + y].
  virtual void ReadColumns(int first, int count, std::uint32_t* out, std::size_t pitch) const = 0;
  // Gives each pixel of `repaints` its new colour. A pixel is repainted at most once, and
  // never read again after it was.
  virtual void Write(std::span<const Repaint> repaints) = 0;
};

// A pixel buffer seen a few columns at a time.
class BufferColumns final : public PixelColumns {
 public:
  explicit BufferColumns(PixelBuffer& image) : image_(image) {}
  int Width() const override { return image_.width; }
  int Height() const override { return image_.height; }
  void ReadColumns(int first, int count, std::uint32_t* out, std::size_t pitch) const override;
  void Write(std::span<const Repaint> repaints) override;

 private:
  PixelBuffer& image_;
};

// How many columns the cleaner takes at a time from a bitmap of this height: as many as
// fit its cache budget, at least one.
int StripWidth(int height);

// Repaints every pixel none of whose four 2 x 2 corner squares is entirely of its own
// colour with the most frequent colour among its eight neighbours. Pixels are tested
// column by column, from (1, 1) down and then right to (width - 2, height - 2), and
// repainted in place, so a pixel tested later sees the new colour of one tested earlier.
// The outermost rows and columns are never tested. Returns the number of pixels that
// failed the corner test, including those that got their own colour back.
//
// `progress` is called at the first pixel and at every pixel where the whole-number
// percentage of ProgressPercent changes, before that pixel is tested; once more at the
// end with the last percentage and the colour the last pixel had when it was tested.
// It is not called when the bitmap is too small to have pixels to test.
std::int64_t CleanPixels(PixelBuffer& image, const ProgressFn& progress = {});

// The same cleaning on any bitmap, in strips of `strip_width` columns (StripWidth of its
// height when 0). The result does not depend on the strip width: a strip is copied out
// with the final colours of the column to its left and the old ones of the column to its
// right, cleaned in the same order as the whole, and written back before the next.
std::int64_t CleanColumns(PixelColumns& image, const ProgressFn& progress = {},
                          int strip_width = 0);

}  // namespace tupfex
