/*
 * Builds small karte and mapz bitmaps in a temporary folder, runs load_bitmaps on them and
 * compares the world's grids, the captured standard error and the fatal error text with expected
 * values. Bmp writes 24-bit files whose header fields a test can bend one at a time, palette_bmp
 * writes 8-bit ones, and error_of turns a thrown FatalError into a string the tables can compare.
 * Tests that compare messages first make the temporary folder the current one, because the
 * messages quote the path as it was passed in. The second-thread switch is state shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/bmp.h"
#include "common/picture.h"
#include "core/errors.h"
#include "core/parallel.h"
#include "stages/bitmaps.h"
#include "test_support.h"

namespace terravel {
namespace {

// A 24-bit bitmap written byte by byte, with every header field at hand.
struct Bmp {
  // With this constructor the braces in Bmp{w, h} take just the two sizes; a test sets the other
  // fields afterwards, and must fill pixels before it calls bytes().
  Bmp(std::int32_t w, std::int32_t h) : width(w), height(h) {}

  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: rows stored top to bottom
  std::uint16_t bits = 24;
  // In the BMP format 0 means plain, uncompressed pixels. Changing this value changes the header
  // alone, as bytes() still writes the pixels uncompressed.
  std::uint32_t compression = 0;
  std::uint32_t info_size = 40;
  // The format pads each row to a multiple of 4 bytes; false leaves the padding out, which makes a
  // file shorter than its header implies.
  bool pad_rows = true;
  // pixels[y][x] = 0x00RRGGBB, y counted from the top of the picture.
  std::vector<std::vector<std::uint32_t>> pixels;

  // Writes the header, zeros up to the pixel offset, then the rows in file order. The pixels are
  // written as three bytes each whatever bits says, so a header that lies about them can be made.
  // A negative width writes no pixels at all, since the loop over x never starts.
  std::string bytes() const {
    common::BmpHeader header;
    // The file header takes 14 bytes and the info header follows it: 14 + 40 = 54 for the default,
    // 14 + 124 = 138 for the large one.
    header.pixel_offset = 14 + info_size;
    header.info_size = info_size;
    header.width = width;
    header.height = height;
    header.bits = bits;
    header.compression = compression;
    header.x_pixels_per_metre = header.y_pixels_per_metre = 0;
    const auto header_bytes = common::encode_bmp_header(header);
    std::string out(header_bytes.begin(), header_bytes.end());
    const std::uint32_t offset = header.pixel_offset;
    // Makes the header part exactly offset bytes long, so that the pixels begin where the header
    // claims, also when info_size is not the usual 40.
    out.resize(offset, '\0');
    const int rows = height < 0 ? -height : height;
    for (int r = 0; r < rows; ++r) {
      // r counts rows in the file and y rows in the picture. With 6 rows stored bottom-up, r = 0
      // takes y = 5 and r = 5 takes y = 0; top-down the two are equal.
      const int y = height < 0 ? r : rows - 1 - r;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        // The file holds blue, green, red, so the low byte goes first: 0x302010 becomes 10 20 30.
        out.push_back(static_cast<char>(p));
        out.push_back(static_cast<char>(p >> 8));
        out.push_back(static_cast<char>(p >> 16));
      }
      // The length is counted from offset, since 54 is no multiple of 4 itself. A row of 3 pixels
      // has 9 bytes and gets 3 more, one of 4 has 12 and gets none, one of 5 has 15 and gets 1.
      // The filler is not zero, so padding taken for a pixel shows up as a wrong value.
      if (pad_rows)
        while ((out.size() - offset) % 4) out.push_back('\x77');
    }
    return out;
  }
};

// A picture of w x h pixels, each different: x, y and a tag in the three bytes.
std::vector<std::vector<std::uint32_t>> picture(int w, int h, std::uint32_t tag) {
  std::vector<std::vector<std::uint32_t>> p(
      static_cast<std::size_t>(h), std::vector<std::uint32_t>(static_cast<std::size_t>(w)));
  // Pixel (2, 1) with tag 0x30 becomes 0x300102. x and y keep their low byte alone, so in a
  // picture taller than 256 rows, row 256 has the colours of row 0 again.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          (tag << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) | (x & 0xFF);
  return p;
}

// Returns the text of the FatalError that the load throws, or the words "no error", which the case
// tables use as their expected value for success. Any other exception passes through and fails the
// test. The world is the caller's, so its cells can be looked at after a failed load.
std::string error_of(World& world, const std::filesystem::path& bmp_dir) {
  try {
    load_bitmaps(world, bmp_dir);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

// Loads the same picture in both row orders at three widths, so a mistake in the row stride, the
// padding or the flip moves some pixel to a wrong cell.
TEST(Bitmaps, BytesAndRowsLandInTheirCells) {
  // Width 3 needs a byte of padding per row, width 4 none.
  for (int w : {3, 4, 5}) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "width " << w << (top_down ? " top-down" : ""));
      testing::TempDir dir;
      const int h = 6;
      // The sign of the height is what tells the reader the row order; the picture itself stays
      // the same for both.
      Bmp karte{w, top_down ? -h : h};
      karte.pixels = picture(w, h, 0x30);
      Bmp mapz = karte;
      mapz.pixels = picture(w, h, 0xEE);  // blue byte x, green y, red 0xEE
      dir.write("bmp/karte.bmp", karte.bytes());
      dir.write("bmp/mapz.bmp", mapz.bytes());
      auto world = testing::make_world();
      world->karte.at(0, 0) = 0x7F000000;  // the high byte is not the pixel's
      // One marked cell just right of karte's picture and one just below mapz's; both must come
      // through the load unchanged.
      world->karte.at(w, 0) = 0x123;
      world->mapz.at(0, h) = 99;
      load_bitmaps(*world, dir / "bmp");
      for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
          const std::int32_t rgb = static_cast<std::int32_t>(
              karte.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
          // The load replaces the low three bytes of a karte cell and keeps the high one, so cell
          // (0, 0) must end as 0x7F000000 combined with its colour.
          EXPECT_EQ(world->karte.at(x, y), (x == 0 && y == 0 ? 0x7F000000 : 0) | rgb)
              << x << "," << y;
          // The altitude offset is the blue byte minus 128, and picture() puts x in the blue byte:
          // column 2 gives -126 in each row.
          EXPECT_EQ(world->mapz.at(x, y), x - 128) << x << "," << y;
        }
      }
      EXPECT_EQ(world->karte.at(w, 0), 0x123) << "cells beyond the picture keep their value";
      EXPECT_EQ(world->mapz.at(0, h), 99);
    }
  }
}

TEST(Bitmaps, ColourAndAltitudeBytes) {
  testing::TempDir dir;
  Bmp karte{4, 1};
  karte.pixels = {{0x302010, 0xFFFFFF, 0x000000, 0x00FF00}};
  Bmp mapz = karte;
  // The green and red bytes are noise here. The low bytes 80, 00, FF and 7F give 0, -128, 127 and
  // -1, which covers both ends of the range and both sides of its middle.
  mapz.pixels = {{0xABCD80, 0x000000, 0x1234FF, 0xFFFF7F}};
  dir.write("bmp/karte.bmp", karte.bytes());
  dir.write("bmp/mapz.bmp", mapz.bytes());
  auto world = testing::make_world();
  load_bitmaps(*world, dir / "bmp");
  EXPECT_EQ(world->karte.at(0, 0), 0x302010);
  EXPECT_EQ(world->karte.at(1, 0), 0xFFFFFF);
  EXPECT_EQ(world->mapz.at(0, 0), 0) << "blue 128";
  EXPECT_EQ(world->mapz.at(1, 0), -128) << "blue 0";
  EXPECT_EQ(world->mapz.at(2, 0), 127) << "blue 255";
  EXPECT_EQ(world->mapz.at(3, 0), -1) << "blue 127; green and red do not count";
}

// Loads pictures larger than the grids in each direction. The part that fits must land in its
// cells, up to the last column and the last row of the grid.
TEST(Bitmaps, LargerThanTheGridsIsCut) {
  testing::TempDir dir;
  // One row wider than the grids, then one column taller.
  Bmp wide{grid_width() + 3, 1};
  // The row starts as zeros and the loop gives each column its own value. x runs through the blue
  // and green bytes, so a column shifted by 256 is noticed as well.
  wide.pixels = {std::vector<std::uint32_t>(static_cast<std::size_t>(grid_width() + 3))};
  for (int x = 0; x < grid_width() + 3; ++x)
    wide.pixels[0][static_cast<std::size_t>(x)] = 0x010000u + static_cast<std::uint32_t>(x);
  dir.write("bmp/karte.bmp", wide.bytes());
  dir.write("bmp/mapz.bmp", wide.bytes());
  auto world = testing::make_world();
  load_bitmaps(*world, dir / "bmp");
  EXPECT_EQ(world->karte.at(0, 0), 0x010000);
  EXPECT_EQ(world->karte.at(grid_width() - 1, 0), 0x010000 + grid_width() - 1);
  // Column kMapWidth is the first one past the map proper but still inside the grid, so the cut is
  // made at the grid's edge and not at the map's.
  EXPECT_EQ(world->karte.at(kMapWidth, 0), 0x010000 + kMapWidth) << "the margin is filled too";

  // Loaded into the same world as before: column 0 of the first row already holds a value from the
  // wide picture and has to be replaced.
  Bmp tall{1, grid_height() + 2};
  tall.pixels = picture(1, grid_height() + 2, 0x55);
  dir.write("bmp/karte.bmp", tall.bytes());
  dir.write("bmp/mapz.bmp", tall.bytes());
  load_bitmaps(*world, dir / "bmp");
  // Rows 255 and 256 stand on either side of the point where picture()'s green byte wraps,
  // 0x55FF00 and then 0x550000, so a shift by one row shows there. The last two rows are the edges
  // of the map and of the grid.
  for (int y : {0, 1, 255, 256, kMapHeight - 1, grid_height() - 1})
    EXPECT_EQ(world->karte.at(0, y),
              static_cast<std::int32_t>(tall.pixels[static_cast<std::size_t>(y)][0]))
        << y;
}

TEST(Bitmaps, MapzIsReadByItsOwnHeader) {
  // mapz as a picture of up to 5 x 6 greys beside a 4 x 4 karte. Each case
  // saves mapz another way; its cells hold the offsets of the picture's
  // top-left part, and the cells of karte beyond mapz take 0.
  const auto greys = [](int w, int h) {
    // Equal channels make a grey: (1, 2) has 100 + 20 + 1 = 121 in all three bytes, which loads as
    // -7. The largest value, at (4, 5), is 154, so nothing carries into the next channel.
    std::vector<std::vector<std::uint32_t>> p(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        p[static_cast<std::size_t>(y)].push_back(0x010101u *
                                                 static_cast<std::uint32_t>(100 + 10 * y + x));
    return p;
  };
  struct Case {
    const char* what;
    // The size of mapz. karte is 4 x 4 in each case, and top_down is applied to mapz alone, so the
    // two files can differ in row order too.
    int w, h;
    bool top_down;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {"the same size and order", 4, 4, false, ""},
      {"top-down beside bottom-up", 4, 4, true, ""},
      {"larger", 5, 6, false,
       "bmp/mapz.bmp: warning: 5 x 6, but bmp/karte.bmp is 4 x 4: only its top-left 4 x 4 "
       "pixels are read\n"},
      {"larger, top-down", 5, 6, true,
       "bmp/mapz.bmp: warning: 5 x 6, but bmp/karte.bmp is 4 x 4: only its top-left 4 x 4 "
       "pixels are read\n"},
      {"smaller", 3, 2, false,
       "bmp/mapz.bmp: warning: 3 x 2, but bmp/karte.bmp is 4 x 4: the cells beyond it take "
       "altitude offset 0\n"},
      {"narrower and taller", 2, 6, true,
       "bmp/mapz.bmp: warning: 2 x 6, but bmp/karte.bmp is 4 x 4: its top-left 2 x 4 pixels are "
       "read, and the other cells of bmp/karte.bmp's 4 x 4 take altitude offset 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    Bmp karte{4, 4};
    karte.pixels = picture(4, 4, 0x20);
    Bmp mapz{c.w, c.top_down ? -c.h : c.h};
    mapz.pixels = greys(c.w, c.h);
    dir.write("bmp/karte.bmp", karte.bytes());
    dir.write("bmp/mapz.bmp", mapz.bytes());
    // The warnings quote the paths as given, so the load below passes the relative "bmp" and needs
    // this folder as the current one.
    testing::ScopedCwd cwd(dir.path());
    auto world = testing::make_world();
    // Without this filling, a cell that was set to 0 could not be told from one that was never
    // touched.
    for (int x = 0; x < 6; ++x)
      for (int y = 0; y < 6; ++y) world->mapz.at(x, y) = 55;  // left from an earlier load
    ::testing::internal::CaptureStderr();
    load_bitmaps(*world, "bmp");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    // Inside both pictures the cell holds the grey minus 128; inside karte but beyond mapz it
    // holds 0. For the 3 x 2 case (2, 1) gives 112 - 128 = -16, while (3, 0) must have lost its
    // 55.
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y)
        EXPECT_EQ(world->mapz.at(x, y), x < c.w && y < c.h ? 100 + 10 * y + x - 128 : 0)
            << x << "," << y;
    // Column 4 lies inside the 5 x 6 mapz of two cases, and still keeps its value, because karte's
    // size bounds the cells that mapz may set.
    EXPECT_EQ(world->mapz.at(4, 0), 55) << "cells beyond karte are not mapz's";
    EXPECT_EQ(world->mapz.at(0, 4), 55);
  }
}

// Compares everything printed on standard error, so an extra warning fails a case as much as a
// missing one. Karte's warnings come before mapz's.
TEST(Bitmaps, SizesThatDifferAreExplained) {
  struct Case {
    Bmp karte, mapz;
    std::string warnings;  // every line, in order
    std::string error;
  };
  auto bmp = [](int w, int h) {
    Bmp b{w, h};
    // The height's sign stays in the header, but the picture needs a positive count of rows.
    b.pixels = picture(w, h < 0 ? -h : h, 0x80);
    return b;
  };
  // The expected texts spell out 6145 and 6144 x 4096, so they have to change together with
  // kMapWidth and kMapHeight.
  const Case cases[] = {
      {bmp(4, 4), bmp(4, 4), "", "no error"},
      {bmp(4, 4), bmp(4, -4), "", "no error"},
      {bmp(4, 4), bmp(2, 2),
       "bmp/mapz.bmp: warning: 2 x 2, but bmp/karte.bmp is 4 x 4: the cells beyond it take "
       "altitude offset 0\n",
       "no error"},
      {bmp(kMapWidth + 1, 1), bmp(kMapWidth + 1, 1),
       "bmp/karte.bmp: warning: 6145 x 1, larger than the map (6144 x 4096): only its top-left "
       "6144 x 4096 pixels reach the map\n"
       "bmp/mapz.bmp: warning: 6145 x 1, larger than the map (6144 x 4096): only its top-left "
       "6144 x 4096 pixels reach the map\n",
       "no error"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    dir.write("bmp/karte.bmp", c.karte.bytes());
    dir.write("bmp/mapz.bmp", c.mapz.bytes());
    testing::ScopedCwd cwd(dir.path());
    auto world = testing::make_world();
    ::testing::internal::CaptureStderr();
    const std::string error = error_of(*world, "bmp");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(error, c.error);
  }
}

// The pixels must be found through the header's offset. A reader that assumed byte 54 would take
// the zeros of the long info header for colours.
TEST(Bitmaps, PixelsStartWhereTheHeaderSays) {
  testing::TempDir dir;
  Bmp karte{2, 1};
  karte.info_size = 124;  // a larger info header moves the pixels to byte 138
  karte.pixels = {{0x0A0B0C, 0x0D0E0F}};
  dir.write("bmp/karte.bmp", karte.bytes());
  dir.write("bmp/mapz.bmp", karte.bytes());
  auto world = testing::make_world();
  load_bitmaps(*world, dir / "bmp");
  EXPECT_EQ(world->karte.at(0, 0), 0x0A0B0C);
  EXPECT_EQ(world->karte.at(1, 0), 0x0D0E0F);
  EXPECT_EQ(world->mapz.at(1, 0), 0x0F - 128);
}

// Tries files that the loader must turn down, each paired with a good one, and checks the full
// message and that the world stayed as it was.
TEST(Bitmaps, UnusableFilesAreRefusedBeforeAnythingIsLoaded) {
  Bmp good{3, 2};
  good.pixels = picture(3, 2, 0x11);
  // 54 header bytes and two rows of 9 + 3 bytes make 78. The sizes in the messages below follow
  // from this number.
  const std::string ok = good.bytes();
  Bmp bits16 = good, bits8 = good, packed = good, core = good, negative_width = good;
  bits16.bits = 16;
  bits8.bits = 8;  // 24-bit pixels, and no colour table
  packed.compression = 1;
  core.info_size = 12;
  negative_width.width = -3;
  Bmp unpadded = good;
  unpadded.pad_rows = false;  // rows of 9 bytes where 12 are due: too short
  // Cuts the 3 padding bytes at the very end. The 75 bytes left hold 12 + 9 = 21 bytes of pixels,
  // just what the load asks for, so this file is accepted; one byte less, the 74 of the short
  // cases, is refused.
  std::string last_row_unpadded = ok.substr(0, ok.size() - 3);

  struct Case {
    const char* what;
    std::string karte, mapz;
    std::string message;
  };
  // Takes the fix from common::picture_fix(), so a new wording there needs no change here.
  auto refused = [](const char* file, const std::string& what) {
    return "\nError: bmp/" + std::string(file) + " " + what + "; fix: " + common::picture_fix() +
           ".";
  };
  const Case cases[] = {
      {"16 bits", bits16.bytes(), ok, refused("karte.bmp", "is a 16-bit BMP (5-5-5)")},
      {"8 bits", ok, bits8.bytes(),
       refused("mapz.bmp",
               "is an 8-bit BMP with a palette whose colour table runs past the end of the file")},
      {"compressed", packed.bytes(), ok, refused("karte.bmp", "is a BMP with RLE compression")},
      {"small header", core.bytes(), ok,
       refused("karte.bmp", "is a BMP with the old 12-byte header")},
      {"no signature", "XY" + ok.substr(2), ok,
       refused("karte.bmp", "is not an image (it begins with \"XY\")")},
      {"header cut", ok.substr(0, 40), ok,
       refused("karte.bmp", "is a BMP cut short inside its header")},
      {"negative width", negative_width.bytes(), ok, refused("karte.bmp", "has a negative width")},
      {"karte short", ok.substr(0, ok.size() - 4), ok,
       refused("karte.bmp",
               "ends before its pixels do (its header says 3 x 2 pixels of 24 bits, "
               "21 bytes from byte 54; the file has 74)")},
      {"mapz short", ok, ok.substr(0, ok.size() - 4),
       refused("mapz.bmp",
               "ends before its pixels do (its header says 3 x 2 pixels of 24 bits, "
               "21 bytes from byte 54; the file has 74)")},
      {"no padding", unpadded.bytes(), ok,
       refused("karte.bmp",
               "ends before its pixels do (its header says 3 x 2 pixels of 24 bits, "
               "21 bytes from byte 54; the file has 72)")},
      {"empty", "", ok, refused("karte.bmp", "is empty")},
      {"last row without padding", last_row_unpadded, last_row_unpadded, "no error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.write("bmp/karte.bmp", c.karte);
    dir.write("bmp/mapz.bmp", c.mapz);
    testing::ScopedCwd cwd(dir.path());
    auto world = testing::make_world();
    ::testing::internal::CaptureStderr();
    const std::string message = error_of(*world, "bmp");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, c.message);
    // The good picture would give karte 0x110000 and mapz -128 at (0, 0), so a 0 in both proves
    // that neither was written. The case with a short mapz shows that karte is not stored before
    // mapz has been examined.
    if (message != "no error") {
      EXPECT_EQ(world->karte.at(0, 0), 0) << "nothing is loaded from a refused pair";
      EXPECT_EQ(world->mapz.at(0, 0), 0);
    }
  }
}

// An 8-bit bitmap of 4 x `height` pixels with a palette of two colours, each
// pixel the index `index(x, y)`; bottom-up unless `top_down`.
std::string palette_bmp(int height, bool top_down, int (*index)(int x, int y)) {
  common::BmpHeader header;
  // The pixels follow the two headers and a palette of 2 entries of 4 bytes each: byte 62.
  header.pixel_offset = 14 + 40 + 8;
  header.info_size = 40;
  header.width = 4;
  header.height = top_down ? -height : height;
  header.bits = 8;
  header.colours_used = 2;
  const auto header_bytes = common::encode_bmp_header(header);
  std::string out(header_bytes.begin(), header_bytes.end());
  // An entry is blue, green, red and a zero, so the colours are 302010 and 605040. The length is
  // given because a plain C string would end at the first zero.
  out += std::string("\x10\x20\x30\0\x40\x50\x60\0", 8);
  // Four pixels of one byte fill a row to a multiple of 4, so no padding is written.
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < 4; ++x)
      out.push_back(static_cast<char>(index(x, top_down ? r : height - 1 - r)));
  return out;
}

// The halves of a picture are read on two threads: a pixel that names no
// colour is the first one a read from the file's start meets, and karte's
// comes before mapz's; pictures without one load the same on one thread.
TEST(Bitmaps, AFaultyPixelIsTheFirstInTheFileAndKartesComesFirst) {
  auto clean = [](int x, int y) { return (x + y) % 2; };
  struct Case {
    const char* what;
    bool top_down;
    // Plain function pointers: the lambdas below can be passed because they capture nothing.
    int (*karte)(int, int);
    int (*mapz)(int, int);
    std::string message;
  };
  auto bad_pixel = [](const char* file, const char* pixel) {
    return "\nError: bmp/" + std::string(file) + " is an 8-bit BMP with a palette whose pixel " +
           pixel + " uses colour 5 of a palette of 2; fix: " + common::picture_fix() + ".";
  };
  // With 40 rows stored bottom-up, row y is the file's row 39 - y: y = 30 comes tenth and y = 3
  // thirty-seventh, so (2, 30) is the one named. In "karte before mapz" the bad pixel of mapz lies
  // earlier in its file, and karte's is named all the same. In "one band" both pixels lie in rows
  // 32 .. 39, and the upper one is expected.
  const Case cases[] = {
      {"clean", false, clean, clean, "no error"},
      {"clean, top down", true, clean, clean, "no error"},
      // Bottom-up: the rows 32 .. 39 come first, 0 .. 7 last.
      {"two halves", false,
       [](int x, int y) { return x == 1 && y == 3    ? 5
                                 : x == 2 && y == 30 ? 5
                                                     : 0; }, clean,
       bad_pixel("karte.bmp", "(2, 30)")},
      {"karte before mapz", false, [](int x, int y) { return x == 1 && y == 3 ? 5 : 0; },
       [](int x, int y) { return x == 0 && y == 35 ? 5 : 0; }, bad_pixel("karte.bmp", "(1, 3)")},
      {"mapz alone", false, clean,
       [](int x, int y) { return (x == 3 && y == 10) || (x == 0 && y == 20) ? 5 : 0; },
       bad_pixel("mapz.bmp", "(0, 20)")},
      {"one band", false,
       [](int x, int y) { return (x == 3 && y == 33) || (x == 0 && y == 34) ? 5 : 0; }, clean,
       bad_pixel("karte.bmp", "(3, 33)")},
      {"top down", true, [](int x, int y) { return x == 0 && (y == 5 || y == 30) ? 5 : 0; }, clean,
       bad_pixel("karte.bmp", "(0, 5)")},
  };
  // Runs the whole table with and without the second thread; the messages and the cells must not
  // depend on it.
  for (const bool two_threads : {true, false}) {
    allow_second_thread(two_threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (two_threads ? ", two threads" : ", one thread"));
      testing::TempDir dir;
      dir.write("bmp/karte.bmp", palette_bmp(40, c.top_down, c.karte));
      dir.write("bmp/mapz.bmp", palette_bmp(40, c.top_down, c.mapz));
      testing::ScopedCwd cwd(dir.path());
      auto world = testing::make_world();
      EXPECT_EQ(error_of(*world, "bmp"), c.message);
      if (c.message != "no error") continue;
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 40; ++y) {
          // An odd x + y selects palette entry 1: colour 605040 and offset 0x40 - 128 = -64. An
          // even one gives 302010 and 0x10 - 128 = -112.
          const bool odd = (x + y) % 2;
          ASSERT_EQ(world->karte.at(x, y), odd ? 0x605040 : 0x302010) << x << "," << y;
          ASSERT_EQ(world->mapz.at(x, y), odd ? 0x40 - 128 : 0x10 - 128) << x << "," << y;
        }
    }
  }
  // The switch is global and outlives the test, so it goes back on for the tests that run after
  // this one.
  allow_second_thread(true);
}

// Goes through the pairs with a file missing: karte is named first when both are gone, and mapz
// when karte is there.
TEST(Bitmaps, MissingFilesTakeTheErrorPath) {
  testing::TempDir dir;
  Bmp good{1, 1};
  good.pixels = {{0x123456}};
  auto world = testing::make_world();
  {
    // The names in the message are the ones the compile job uses.
    testing::ScopedCwd cwd(dir.path());
    EXPECT_EQ(error_of(*world, "bmp"), "\nError: Can't open bmp/karte.bmp.");
    dir.write("bmp/mapz.bmp", good.bytes());
    EXPECT_EQ(error_of(*world, "bmp"), "\nError: Can't open bmp/karte.bmp.");
    std::filesystem::remove(dir / "bmp/mapz.bmp");
    dir.write("bmp/karte.bmp", good.bytes());
    EXPECT_EQ(error_of(*world, "bmp"), "\nError: Can't open bmp/mapz.bmp.");
    // A folder under the file's name exists but cannot be read as a file, and must give the same
    // message as a missing one.
    std::filesystem::create_directories(dir / "bmp/mapz.bmp");
    EXPECT_EQ(error_of(*world, "bmp"), "\nError: Can't open bmp/mapz.bmp.");
  }
}

}  // namespace
}  // namespace terravel
