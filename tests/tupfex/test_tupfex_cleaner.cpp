/*
 * Checks the pixel cleaner from its parts upwards: first the tally that picks a replacement
 * colour, then the rounding of the progress figure, then whole pictures and the reports made while
 * cleaning them. Pictures are drawn as rows of letters, cleaned in place and turned back into rows
 * for comparison. Where each pixel must be told apart, a buffer of distinct colours is used
 * instead. The report tests pass a callback that stores each call, and compare the stored list
 * with one worked out by a scan column by column, top to bottom.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/color_list.h"
#include "common/pixel_cleaner.h"
#include "tupfex_test_support.h"

namespace {

using common::clean_pixels;
using common::PixelBuffer;
using common::progress_percent;
using common::TColorList;
using tupfex_test::Colour;
using tupfex_test::DistinctColours;
using tupfex_test::Picture;
using tupfex_test::Rows;

// ---------------------------------------------------------------------------------------
// TColorList

struct ColourCase {
  std::string name;
  std::vector<std::uint32_t> added;
  std::uint32_t expected;
};

// A tie goes to the colour added first, not to the one that reaches the top count first. In 5, 9,
// 9, 5 the 9 gets to two before the 5 does, yet 5 is the answer. An empty list answers 0.
TEST(TupfexColorList, MostFrequentColourWithTiesToTheFirstAdded) {
  const std::vector<ColourCase> cases = {
      {"empty list", {}, 0},
      {"one colour", {7}, 7},
      {"clear winner added last", {1, 2, 2}, 2},
      {"tie, first added wins", {5, 9, 9, 5}, 5},
      {"three-way tie", {3, 1, 2, 1, 2, 3}, 3},
      {"four and four", {0xA, 0xB, 0xA, 0xB, 0xA, 0xB, 0xA, 0xB}, 0xA},
  };
  for (const ColourCase& c : cases) {
    TColorList list;
    for (std::uint32_t colour : c.added) list.AddColor(colour);
    EXPECT_EQ(list.MostFrequentColor(), c.expected) << c.name;
  }
}

TEST(TupfexColorList, KeepsOneRecordPerColourInOrderOfFirstAddition) {
  TColorList list;
  // Colour 0 is among the values because it must get a record like any other, although 0 is also
  // the answer of an empty list.
  for (std::uint32_t colour : {3u, 1u, 3u, 0u, 1u, 3u}) list.AddColor(colour);
  ASSERT_EQ(list.Records().size(), 3u);
  EXPECT_EQ(list.Records()[0].Color, 3u);
  EXPECT_EQ(list.Records()[0].Count, 3);
  EXPECT_EQ(list.Records()[1].Color, 1u);
  EXPECT_EQ(list.Records()[1].Count, 2);
  EXPECT_EQ(list.Records()[2].Color, 0u);
  EXPECT_EQ(list.Records()[2].Count, 1);

  // Clear has to drop the counts as well as the order. With the old records kept, 3 and 1 would
  // now stand at three each, and 3, added earlier, would win.
  list.Clear();
  list.AddColor(1);
  EXPECT_EQ(list.Records().size(), 1u);
  EXPECT_EQ(list.MostFrequentColor(), 1u);
}

// ---------------------------------------------------------------------------------------
// Progress percentage

TEST(TupfexProgressPercent, IsTheCeilingOfTheShareOfPixelsPassed) {
  for (std::int64_t w = 1; w <= 12; ++w) {
    for (std::int64_t h = 1; h <= 12; ++h) {
      for (std::int64_t x = 0; x < w; ++x) {
        for (std::int64_t y = 0; y < h; ++y) {
          // With columns scanned one after another, x * h + y is the number of pixels that come
          // before (x, y).
          const std::int64_t scaled = 100 * (x * h + y);
          // Adding the divisor less one makes the truncating division round up. At (1, 1) of 3 x
          // 3, four of nine pixels are passed: (400 + 8) / 9 gives 45, where plain division gives
          // 44.
          const std::int64_t expected = (scaled + w * h - 1) / (w * h);
          ASSERT_EQ(progress_percent(x, y, w, h), static_cast<int>(expected))
              << x << "," << y << " of " << w << "x" << h;
        }
      }
    }
  }
}

TEST(TupfexProgressPercent, DoesNotOverflowForTheLargestBitmaps) {
  // The area of a square with this side still fits in 64 bits, but a hundred times that area does
  // not, so multiplying before dividing would overflow there.
  const std::int64_t big = INT32_MAX;
  const std::vector<std::pair<std::int64_t, std::int64_t>> sizes = {
      {big, big}, {big, 3}, {3, big}, {6144, 4096}, {big - 1, big}};
  for (const auto& [w, h] : sizes) {
    for (const auto& [x, y] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1, 1}, {w / 2, h / 3}, {w - 2, h - 2}, {w - 1, h - 1}, {0, h - 1}}) {
      using Wide = unsigned __int128;
      // The expected value uses the same ceiling formula in 128 bits, where the factor of 100 has
      // room.
      const Wide scaled =
          Wide{100} * (static_cast<Wide>(x) * static_cast<Wide>(h) + static_cast<Wide>(y));
      const Wide total = static_cast<Wide>(w) * static_cast<Wide>(h);
      const int expected = static_cast<int>((scaled + total - 1) / total);
      EXPECT_EQ(progress_percent(x, y, w, h), expected) << x << "," << y << " of " << w << "x" << h;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Cleaning

struct CleanCase {
  std::string name;
  PixelBuffer before;
  std::vector<std::string> after;
  // Counts the pixels that failed the square test, including those whose new colour equals the old
  // one.
  std::int64_t repainted;
};

// An inner pixel stays if it and the three neighbours at one of its corners share a colour;
// otherwise it takes the most frequent colour of its eight neighbours. In the vertical line, each
// inner B sees six A and two B, so three pixels turn to A.
TEST(TupfexCleanPixels, RepaintsPixelsOutsideEveryCornerSquare) {
  const std::vector<CleanCase> cases = {
      {"single pixel of B in A",
       Picture({"AAAAA", "AAAAA", "AABAA", "AAAAA", "AAAAA"}),
       {"AAAAA", "AAAAA", "AAAAA", "AAAAA", "AAAAA"},
       1},
      {"dots in two areas each take their own area's colour",
       Picture({"AAAABBBB", "ACAABBDB", "AAAABBBB"}),
       {"AAAABBBB", "AAAABBBB", "AAAABBBB"},
       2},
      {"2 x 2 square stays",
       Picture({"AAAAAA", "AAAAAA", "AABBAA", "AABBAA", "AAAAAA", "AAAAAA"}),
       {"AAAAAA", "AAAAAA", "AABBAA", "AABBAA", "AAAAAA", "AAAAAA"},
       0},
      {"vertical line; its ends on the outer rows stay",
       Picture({"AABAA", "AABAA", "AABAA", "AABAA", "AABAA"}),
       {"AABAA", "AAAAA", "AAAAA", "AAAAA", "AABAA"},
       3},
      {"horizontal line; its ends on the outer columns stay",
       Picture({"AAAAAA", "AAAAAA", "BBBBBB", "AAAAAA"}),
       {"AAAAAA", "AAAAAA", "BAAAAB", "AAAAAA"},
       4},
      {"upper left square of B keeps the pixel",
       Picture({"BBA", "BBA", "AAA"}),
       {"BBA", "BBA", "AAA"},
       0},
      {"upper right square", Picture({"ABB", "ABB", "AAA"}), {"ABB", "ABB", "AAA"}, 0},
      {"lower right square", Picture({"AAA", "ABB", "ABB"}), {"AAA", "ABB", "ABB"}, 0},
      {"lower left square", Picture({"AAA", "BBA", "BBA"}), {"AAA", "BBA", "BBA"}, 0},
      {"a square short of one pixel does not",
       Picture({"BBA", "ABA", "AAA"}),
       {"BBA", "AAA", "AAA"},
       1},
      // Neighbours in the order left, upper left, up, upper right, right, lower right,
      // down, lower left read A B A B A B A B: four each, and A came first. (Row by row
      // the first would be B.)
      {"tie between A and B goes to A", Picture({"BAB", "ACA", "BAB"}), {"BAB", "AAA", "BAB"}, 1},
      {"tie between B and A goes to B", Picture({"ABA", "BCB", "ABA"}), {"ABA", "BBB", "ABA"}, 1},
      // Neighbours B A B A B A B A around a pixel of B: no corner square, and B wins.
      {"own colour written back is still counted",
       Picture({"ABA", "BBB", "ABA"}),
       {"ABA", "BBB", "ABA"},
       1},
      // (2, 2) is repainted A before (3, 2) is tested. Seen with its old colour it would
      // make B and A tie four to four at (3, 2), and B, its left neighbour, would win.
      {"a repainted pixel is seen with its new colour",
       Picture({"AAAAAA", "AAAABA", "AABCBA", "AAAABA", "AAAAAA"}),
       {"AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA"},
       5},
  };
  // Taken by value, since cleaning changes the buffer in place and the table is const.
  for (CleanCase c : cases) {
    EXPECT_EQ(clean_pixels(c.before), c.repainted) << c.name;
    EXPECT_EQ(Rows(c.before), c.after) << c.name;
  }
}

TEST(TupfexCleanPixels, LeavesBitmapsNarrowerOrLowerThanThreeAlone) {
  const std::vector<std::pair<int, int>> sizes = {{0, 0}, {1, 1}, {2, 2}, {2, 9},
                                                  {9, 2}, {1, 9}, {9, 1}};
  for (const auto& [w, h] : sizes) {
    PixelBuffer image = DistinctColours(w, h);
    const PixelBuffer original = image;
    // With a side under three there is no inner pixel, so even the closing report must not be
    // made.
    int reports = 0;
    EXPECT_EQ(clean_pixels(image, [&](int, std::uint32_t) { ++reports; }), 0) << w << "x" << h;
    EXPECT_EQ(image, original) << w << "x" << h;
    EXPECT_EQ(reports, 0) << w << "x" << h;
  }
}

TEST(TupfexCleanPixels, CountsEveryFailedPixelAndNeverTouchesTheOutermostRowsAndColumns) {
  // No pixel of distinct colours has a corner square of its own colour, whatever its
  // repainted neighbours took on.
  PixelBuffer image = DistinctColours(9, 7);
  const PixelBuffer original = image;
  // A 9 x 7 bitmap has 7 x 5 inner pixels, and each one is counted.
  EXPECT_EQ(clean_pixels(image), 7 * 5);
  for (int x = 0; x < 9; ++x) {
    EXPECT_EQ(image.at(x, 0), original.at(x, 0));
    EXPECT_EQ(image.at(x, 6), original.at(x, 6));
  }
  for (int y = 0; y < 7; ++y) {
    EXPECT_EQ(image.at(0, y), original.at(0, y));
    EXPECT_EQ(image.at(8, y), original.at(8, y));
  }
}

// ---------------------------------------------------------------------------------------
// Progress reports

struct Report {
  int percent;
  // The colour the pixel had when it was tested, before any repaint.
  std::uint32_t colour;
  friend bool operator==(const Report&, const Report&) = default;
};

// Lets a failed comparison print readable reports; it must share a namespace with Report to be
// found by argument lookup.
std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "{" << r.percent << "%, " << r.colour << "}";
}

// Cleans the caller's buffer itself, so a test that needs the old colours must copy them first.
// The repaint count is dropped.
std::vector<Report> CleanAndRecord(PixelBuffer& image) {
  std::vector<Report> reports;
  clean_pixels(image, [&](int percent, std::uint32_t colour) {
    reports.push_back({percent, colour});
  });
  return reports;
}

TEST(TupfexCleanPixels, ReportsWheneverTheWholePercentageChangesAndOnceAtTheEnd) {
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{3, 3}, {7, 5}, {5, 7}, {13, 200}, {250, 9}, {101, 103}}) {
    // Every pixel keeps its distinct colour until it is tested itself, so the colour of a
    // report names the pixel under test.
    PixelBuffer image = DistinctColours(w, h);
    const PixelBuffer original = image;

    std::vector<Report> expected;
    // Starting from 0 means the first tested pixel reports at once if its percentage is above 0.
    // For 3 x 3 that gives two equal reports of 45: the change, then the closing one.
    int previous = 0;
    for (int x = 1; x <= w - 2; ++x) {
      for (int y = 1; y <= h - 2; ++y) {
        const int percent = progress_percent(x, y, w, h);
        if (percent != previous) expected.push_back({percent, original.at(x, y)});
        previous = percent;
      }
    }
    // The closing report comes even when the percentage has not changed since the last one.
    expected.push_back({previous, original.at(w - 2, h - 2)});

    EXPECT_EQ(CleanAndRecord(image), expected) << w << "x" << h;
  }
}

TEST(TupfexCleanPixels, EndsOnTheColourTheLastPixelHadWhenItWasTested) {
  PixelBuffer image = Picture({"AAAAA", "AAAAA", "AAAAA", "AAACA", "AAAAA"});
  const std::vector<Report> reports = CleanAndRecord(image);
  ASSERT_FALSE(reports.empty());
  // (3, 3) has 3 * 5 + 3 = 18 of 25 pixels before it, which is 72 percent.
  EXPECT_EQ(reports.back(), (Report{progress_percent(3, 3, 5, 5), Colour('C')}));
  EXPECT_EQ(image.at(3, 3), Colour('A'));
}

TEST(TupfexCleanPixels, FullSizeMapRunsTheGaugeFromOneToHundred) {
  PixelBuffer image(6144, 4096, Colour('A'));
  // This is the last inner pixel, so its colour must turn up in the closing report.
  image.at(6142, 4094) = Colour('B');
  const std::vector<Report> reports = CleanAndRecord(image);
  // One percent is about 251,658 pixels, so no whole number is skipped: 100 changes and the
  // closing report make 101. The assertion also guards the indexing below.
  ASSERT_EQ(reports.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(reports[static_cast<std::size_t>(i)].percent, i + 1);
  EXPECT_EQ(reports.back(), (Report{100, Colour('B')}));
}

}  // namespace
