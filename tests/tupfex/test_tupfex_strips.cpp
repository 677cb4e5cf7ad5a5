// The cleaner works in strips of columns, on a pixel buffer or straight on a file's bytes.
// Both must give exactly what the plain column-by-column scan gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "clean_job.h"
#include "common/color_list.h"
#include "common/pixel_cleaner.h"
#include "tupfex_test_support.h"

namespace {

namespace fs = std::filesystem;
using common::PixelBuffer;
using tupfex::BitmapError;
using tupfex::BitmapFile;
using tupfex::Holding;
using tupfex_test::Encode;
using tupfex_test::ErrorOf;
using tupfex_test::ReadBytes;
using tupfex_test::TempFolder;
using tupfex_test::TestBmp;
using tupfex_test::WriteBytes;

struct Report {
  int percent;
  std::uint32_t colour;
  friend bool operator==(const Report&, const Report&) = default;
};

struct Outcome {
  std::int64_t repainted = 0;
  std::vector<Report> reports;
};

// The cleaning as one scan over the whole buffer, column by column, a pixel at a time.
Outcome ReferenceClean(PixelBuffer& image) {
  Outcome outcome;
  const int w = image.width;
  const int h = image.height;
  if (w < 3 || h < 3) return outcome;
  int shown = 0;
  std::uint32_t last = 0;
  for (int x = 1; x <= w - 2; ++x) {
    for (int y = 1; y <= h - 2; ++y) {
      const std::uint32_t c = image.at(x, y);
      const int percent = common::progress_percent(x, y, w, h);
      if (percent != shown) outcome.reports.push_back({percent, c});
      shown = percent;
      last = c;
      const std::uint32_t around[8] = {
          image.at(x - 1, y), image.at(x - 1, y - 1), image.at(x, y - 1), image.at(x + 1, y - 1),
          image.at(x + 1, y), image.at(x + 1, y + 1), image.at(x, y + 1), image.at(x - 1, y + 1)};
      bool in_a_square = false;
      for (int corner = 0; corner < 4; ++corner) {
        const int a = 2 * corner;
        in_a_square =
            in_a_square || (around[a] == c && around[(a + 1) % 8] == c && around[(a + 2) % 8] == c);
      }
      if (in_a_square) continue;
      common::TColorList list;
      for (std::uint32_t n : around) list.AddColor(n);
      image.at(x, y) = list.MostFrequentColor();
      ++outcome.repainted;
    }
  }
  outcome.reports.push_back({shown, last});
  return outcome;
}

// Patches of a few values with every fifth pixel set at random: plenty of one-pixel errors,
// lines and squares, and ties among the neighbours.
std::vector<std::uint32_t> RandomValues(int width, int height, int kinds, std::mt19937& random) {
  std::vector<std::uint32_t> values(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  std::uniform_int_distribution<int> kind(0, kinds - 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(random() % 5 == 0 ? kind(random) : (x / 4 + y / 3) % kinds);
    }
  }
  return values;
}

// Sizes at the edges: the smallest bitmap with a pixel to test, lone rows and columns of
// tested pixels, odd widths, and widths whose tested columns fill a whole number of strips
// or leave one more column, or one fewer, for the last strip.
std::vector<std::pair<int, int>> Sizes() {
  std::vector<std::pair<int, int>> sizes = {{3, 3}, {3, 17}, {23, 3}, {9, 6}, {31, 29}};
  for (const int height : {5, 12}) {
    const int strip = common::strip_width(height);
    for (const int tested : {strip - 1, strip, strip + 1, 2 * strip, 2 * strip + 1}) {
      sizes.push_back({tested + 2, height});
    }
  }
  return sizes;
}

TEST(TupfexStrips, PixelBufferCleansAsThePlainScanForEveryStripWidth) {
  std::mt19937 random(41);
  for (const auto& [w, h] : Sizes()) {
    PixelBuffer original(w, h);
    original.pixels = RandomValues(w, h, 4, random);
    PixelBuffer expected = original;
    const Outcome reference = ReferenceClean(expected);

    for (const int strip : {0, 1, 2, 3, 7}) {
      PixelBuffer image = original;
      Outcome outcome;
      common::BufferColumns columns(image);
      const auto record = [&](int p, std::uint32_t c) { outcome.reports.push_back({p, c}); };
      outcome.repainted = common::clean_columns(columns, {record, strip}).count;
      const std::string where =
          std::to_string(w) + "x" + std::to_string(h) + " in strips of " + std::to_string(strip);
      EXPECT_EQ(image, expected) << where;
      EXPECT_EQ(outcome.repainted, reference.repainted) << where;
      EXPECT_TRUE(outcome.reports == reference.reports) << where;
    }
    // The buffer API takes the strips of the height.
    PixelBuffer image = original;
    EXPECT_EQ(common::clean_pixels(image), reference.repainted);
    EXPECT_EQ(image, expected) << w << "x" << h;
  }
}

// The job's own choice, and each way of holding the file it may choose.
constexpr Holding kHoldings[] = {Holding::kBest, Holding::kHugePages};

struct Format {
  std::string name;
  int bits;
  bool top_down;
  std::vector<std::uint32_t> palette;  // empty for 24 and 32 bits
};

// The stored value a random kind stands for: an index, or a colour (with a fourth byte of
// its own at 32 bits, which must come through every repaint).
std::uint32_t Stored(const Format& format, std::uint32_t kind, std::mt19937& random) {
  if (!format.palette.empty()) return kind;
  const std::uint32_t colour = 0x102030u * (kind + 1) ^ 0x00A05000u;
  return format.bits == 32 ? colour | (random() & 0xFF000000u) : colour;
}

TEST(TupfexStrips, CleaningAFileWritesWhatTheDecodedScanWouldSave) {
  const std::vector<Format> formats = {
      {"24-bit", 24, false, {}},
      {"24-bit top-down", 24, true, {}},
      {"32-bit", 32, false, {}},
      {"32-bit top-down", 32, true, {}},
      // Colours listed twice: a repainted pixel takes the first entry of its colour, one
      // that keeps its colour keeps its index.
      {"8-bit, colours twice",
       8,
       false,
       {0x00FF0000, 0x0000FF00, 0x00FF0000, 0x000000FF, 0x0000FF00}},
      {"8-bit top-down", 8, true, {0x00101010, 0x00202020, 0x00303030, 0x00404040}},
      {"4-bit, colours twice", 4, false, {0x00AA0000, 0x0000AA00, 0x000000AA, 0x00AA0000}},
      {"1-bit", 1, false, {0x00000000, 0x00FFFFFF}},
      {"1-bit, one colour twice", 1, true, {0x00FFFFFF, 0x00FFFFFF}},
  };
  TempFolder folder;
  std::mt19937 random(7);
  for (const Format& format : formats) {
    for (const auto& [w, h] : Sizes()) {
      const int kinds = format.palette.empty() ? 4 : static_cast<int>(format.palette.size());
      TestBmp bmp{w, format.top_down ? -h : h, format.bits, format.palette,
                  RandomValues(w, h, kinds, random)};
      for (std::uint32_t& value : bmp.values) value = Stored(format, value, random);
      const std::vector<std::uint8_t> input = Encode(bmp);
      WriteBytes(folder / "in.bmp", input);

      BitmapFile decoded = BitmapFile::FromBytes(input, "in.bmp");
      const Outcome reference = ReferenceClean(decoded.Pixels());

      const std::string where = format.name + " " + std::to_string(w) + "x" + std::to_string(h);
      for (const Holding holding : kHoldings) {
        Outcome outcome;
        const auto record = [&](int p, std::uint32_t c) { outcome.reports.push_back({p, c}); };
        if (holding == Holding::kBest) {
          outcome.repainted = tupfex::CleanBitmapFile(folder / "in.bmp", record).repainted;
        } else {
          tupfex::InPlaceBitmap bitmap(folder / "in.bmp", holding);
          outcome.repainted = common::clean_columns(bitmap, {record}).count;
          bitmap.Save(folder / "bitmap_new.bmp");
        }
        const std::string how = where + " held " + std::to_string(static_cast<int>(holding));
        EXPECT_EQ(outcome.repainted, reference.repainted) << how;
        EXPECT_TRUE(outcome.reports == reference.reports) << how;
        EXPECT_EQ(ReadBytes(folder / "bitmap_new.bmp"), decoded.ToBytes()) << how;
        EXPECT_EQ(ReadBytes(folder / "in.bmp"), input) << how;
      }
    }
  }
}

TEST(TupfexStrips, CleaningAFileFailsAsLoadingItDoes) {
  TempFolder folder;
  WriteBytes(folder / "empty.bmp", {});
  WriteBytes(folder / "short.bmp", {'B', 'M', 0, 0});
  fs::create_directory(folder / "folder.bmp");
  // Index 2 in a table of two colours, at (1, 1) counted from the top.
  WriteBytes(folder / "index.bmp", Encode({3, 3, 8, {0, 0xFFFFFF}, {0, 1, 0, 1, 2, 1, 0, 1, 2}}));

  for (const std::string name : {"empty.bmp", "short.bmp", "folder.bmp", "index.bmp", "none.bmp"}) {
    const std::string loading = ErrorOf([&] { BitmapFile::Load(folder / name); });
    EXPECT_NE(loading, "") << name;
    EXPECT_EQ(ErrorOf([&] { tupfex::CleanBitmapFile(folder / name); }), loading) << name;
    for (const Holding holding : kHoldings) {
      EXPECT_EQ(ErrorOf([&] { tupfex::InPlaceBitmap(folder / name, holding); }), loading) << name;
    }
  }
  EXPECT_FALSE(fs::exists(folder / "bitmap_new.bmp"));
}

}  // namespace
