/*
 * Paints small grids of pixels, encodes them in the kinds of save that picture_saves offers,
 * writes the bytes to a temporary file and checks what common::PictureReader makes of them. Whole
 * reads go through read_picture, which gathers the bands handed to its callback into a Read and
 * turns a PictureError into text for the refusal tests. The tests of read_rows and read_part open
 * the file and the reader themselves, because they check ranges of rows and columns. An empty
 * encoding means that the picture does not fit that save, so the loops over the saves skip it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/picture.h"
#include "picture_saves.h"

namespace {

namespace fs = std::filesystem;
using picture_saves::Pixels;
using picture_saves::Save;

// A file in the temporary folder, removed with the object.
struct TempFile {
  fs::path path;
  explicit TempFile(const std::string& bytes) {
    // Test programs run side by side: a name no other one picks.
    static std::mt19937_64 names{std::random_device{}()};
    // The generator is seeded once per process and drawn from for each object, so two TempFiles
    // alive at the same time, as when a test that holds one calls read_picture, get different
    // names.
    path = fs::temp_directory_path() / ("picture_test_" + std::to_string(names()));
    // The unnamed stream closes at the end of this statement, so the bytes are flushed before a
    // reader opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~TempFile() { fs::remove(path); }
};

// What one read gave. After a failure `pixels` and `band_starts` keep whatever bands came before
// it, so tests check `error` first.
struct Read {
  std::string error;  // empty when read
  common::PictureInfo info;
  Pixels pixels;  // 0x00RRGGBB from the top
  // The first row of each band, in the order the bands were handed over, which shows the reading
  // direction.
  std::vector<int> band_starts;
};

// Reads the first `rows` x `columns` of `bytes` through the reader.
Read read_picture(const std::string& bytes, int rows = 1 << 30, int columns = 1 << 30,
                  bool top_first = true) {
  // Declared before the File, so it is destroyed after it and the file is removed last.
  TempFile file(bytes);
  common::File f;
  // An ASSERT cannot stand here: it returns without a value, and this function returns a Read.
  EXPECT_FALSE(f.open_to_read(file.path));
  Read out;
  try {
    common::PictureReader reader(f, bytes.size());
    out.info = reader.info();
    reader.read(rows, columns, top_first, [&](int y0, int n, const std::uint8_t* const* px) {
      out.band_starts.push_back(y0);
      for (int i = 0; i < n; ++i) {
        const std::size_t y = static_cast<std::size_t>(y0 + i);
        // Bands may come lowest rows first, so the list grows to the highest row seen and rows
        // still to come wait as empty vectors. A row handed over twice would get twice its width
        // and fail the comparison.
        if (out.pixels.size() <= y) out.pixels.resize(y + 1);
        // `columns` may be far larger than the picture, and the row pointers are good only for the
        // pixels it has.
        const int w = std::min(columns, reader.info().width);
        for (int x = 0; x < w; ++x) {
          // Three bytes a pixel, blue first: the bytes 30 20 10 become 0x102030.
          const std::uint8_t* p = px[i] + 3 * x;
          out.pixels[y].push_back(static_cast<std::uint32_t>(p[2]) << 16 |
                                  static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
        }
      }
    });
  } catch (const common::PictureError& e) {
    out.error = e.what();
  }
  return out;
}

// The colour's index is (7x + 3y) modulo the number of colours, so `colours` must not be empty.
// Two colours give a chequerboard: (0, 0) takes colour 0, while (1, 0) takes 7 % 2 = 1 and (0, 1)
// takes 3 % 2 = 1.
Pixels painted(int w, int h, const std::vector<std::uint32_t>& colours) {
  Pixels p(static_cast<std::size_t>(h), std::vector<std::uint32_t>(static_cast<std::size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          colours[static_cast<std::size_t>(x * 7 + y * 3) % colours.size()];
  return p;
}

TEST(Picture, EverySaveReadsAsTheSamePixels) {
  // Widths 1 to 5 and 13 give every row padding there is at every depth; the
  // pictures fit a 1-bit, a 4-bit and an 8-bit palette, and greys.
  const std::vector<std::vector<std::uint32_t>> palettes = {
      {0x48A038, 0x1030C0},
      {0x48A038, 0x1030C0, 0xE0E0E0, 0x000000, 0xFFFFFF, 0x7F0001, 0x00FF00},
      {0x808080, 0x000000, 0xFFFFFF, 0x7F7F7F, 0x818181},
  };
  for (const auto& colours : palettes) {
    // BMP rows are filled up to a multiple of four bytes. At 24 bits the widths 1, 2, 3 and 4 take
    // 3, 6, 9 and 12 bytes, so 1, 2, 3 and 0 bytes of padding follow.
    for (int w : {1, 2, 3, 4, 5, 13}) {
      const Pixels p = painted(w, 4, colours);
      for (const picture_saves::SaveKind& kind : picture_saves::saves()) {
        const std::string bytes = picture_saves::encode(p, kind.save);
        if (bytes.empty()) continue;  // the picture does not fit this save
        SCOPED_TRACE(std::string(kind.name) + ", width " + std::to_string(w) + ", " +
                     std::to_string(colours.size()) + " colours");
        const Read r = read_picture(bytes);
        // Stops here on a refusal, since the size and pixels would then only add misleading
        // failures.
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.info.width, w);
        EXPECT_EQ(r.info.height, 4);
        EXPECT_EQ(r.pixels, p);
        // The note must be filled for the 16-bit PNG and empty for the other saves.
        EXPECT_EQ(r.info.note.empty(), kind.save != Save::png_rgb16) << r.info.note;
      }
    }
  }
}

TEST(Picture, PartsAndBandsComeInFileOrderOrFromTheTop) {
  const Pixels p = painted(6, 20, {0x112233, 0x445566, 0x778899});
  Pixels top_left(11);
  for (int y = 0; y < 11; ++y)
    top_left[static_cast<std::size_t>(y)].assign(p[static_cast<std::size_t>(y)].begin(),
                                                 p[static_cast<std::size_t>(y)].begin() + 4);
  struct Case {
    Save save;
    bool top_first;
    std::vector<int> bands;
  };
  const Case cases[] = {
      {Save::bmp24, false, {3, 0}},  // bottom-up: the file's first rows are the lowest
      {Save::bmp24, true, {0, 8}},  {Save::bmp24_top_down, false, {0, 8}},
      {Save::bmp8, false, {3, 0}},  {Save::bmp32, true, {0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.save));
    const Read r = read_picture(picture_saves::encode(p, c.save), 11, 4, c.top_first);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.pixels, top_left);
    EXPECT_EQ(r.band_starts, c.bands);
  }
}

// A BMP's rows can be read from any row on, by several threads at once, as
// the whole read hands them: each row once, in file order, bands aligned as
// there. A PNG, read from its top, cannot.
TEST(Picture, RowsReadFromAnywhereMatchTheWholeRead) {
  // 37 rows are four bands of eight and five rows over, so a short band is always part of the
  // whole read.
  const Pixels p = painted(13, 37, {0x48A038, 0x1030C0});
  for (const picture_saves::SaveKind& kind : picture_saves::saves()) {
    const std::string bytes = picture_saves::encode(p, kind.save);
    if (bytes.empty()) continue;
    SCOPED_TRACE(kind.name);
    TempFile file(bytes);
    common::File f;
    ASSERT_FALSE(f.open_to_read(file.path));
    const common::PictureReader reader(f, bytes.size());
    EXPECT_EQ(reader.rows_anywhere(), !kind.png);
    if (kind.png) continue;
    // Rows by y, and the band starts, of a read of rows first .. end - 1.
    using Rows = std::map<int, std::vector<std::uint32_t>>;
    auto read_rows = [&](int first, int end, Rows& rows, std::vector<int>& starts) {
      reader.read_rows(first, end, 9, [&](int y0, int n, const std::uint8_t* const* px) {
        starts.push_back(y0);
        for (int i = 0; i < n; ++i) {
          auto& row = rows[y0 + i];
          // The row must still be empty when its band arrives; this is what catches a row handed
          // over twice.
          EXPECT_TRUE(row.empty()) << y0 + i;
          for (int x = 0; x < 9; ++x)
            row.push_back(static_cast<std::uint32_t>(px[i][3 * x + 2]) << 16 |
                          static_cast<std::uint32_t>(px[i][3 * x + 1]) << 8 | px[i][3 * x]);
        }
      });
    };
    const bool top_down = reader.info().top_down;
    // The ranges are half-open. Besides the whole picture and inner parts they try an end past the
    // last row (36..99 leaves row 36), an empty range, and a start before the first row (-4..3
    // leaves rows 0 to 2).
    for (auto [first, end] : {std::pair{0, 37}, std::pair{5, 22}, std::pair{29, 37},
                              std::pair{36, 99}, std::pair{10, 10}, std::pair{-4, 3}}) {
      SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
      Rows rows;
      std::vector<int> starts;
      read_rows(first, end, rows, starts);
      const int from = std::max(first, 0), to = std::min(end, 37);
      ASSERT_EQ(rows.size(), static_cast<std::size_t>(to - from));
      for (const auto& [y, row] : rows)
        EXPECT_EQ(row, std::vector<std::uint32_t>(p[static_cast<std::size_t>(y)].begin(),
                                                  p[static_cast<std::size_t>(y)].begin() + 9))
            << y;
      // File order means rising starts in a top-down file and falling ones in a bottom-up file,
      // hence the reversed iterators.
      EXPECT_TRUE(top_down ? std::is_sorted(starts.begin(), starts.end())
                           : std::is_sorted(starts.rbegin(), starts.rend()));
    }
    // Two halves at once on two threads, the bands the whole read has.
    Rows upper, lower;
    std::vector<int> upper_starts, lower_starts;
    // The split must fall on a band's edge, counted from the file's first row: 16 rows are two
    // bands, at the top of a top-down file and at the bottom (rows 21 to 36) of a bottom-up one. A
    // split inside a band would add a start that the whole read does not have.
    const int mid = top_down ? 16 : 37 - 16;
    // Both threads share the const reader, but each fills its own map and list, so the test needs
    // no lock.
    std::thread beside([&] { read_rows(0, mid, upper, upper_starts); });
    read_rows(mid, 37, lower, lower_starts);
    beside.join();
    upper.merge(lower);
    ASSERT_EQ(upper.size(), 37u);
    for (const auto& [y, row] : upper) EXPECT_EQ(row[8], p[static_cast<std::size_t>(y)][8]) << y;
    // The half that comes first in the file leads: the upper rows if top-down, the lower ones
    // otherwise. Joined this way, the starts can be compared with a whole read in file order.
    std::vector<int> starts = top_down ? upper_starts : lower_starts;
    const std::vector<int>& rest = top_down ? lower_starts : upper_starts;
    starts.insert(starts.end(), rest.begin(), rest.end());
    EXPECT_EQ(starts, read_picture(bytes, 37, 9, false).band_starts);
  }
}

// A part of a picture, read with read_part, is what the painting holds there, in every save: a
// narrow span (read row by row from a 24-bit BMP), a wide one, spans at either edge, one
// cut to the picture, and an empty one.
TEST(Picture, ARowsPartIsWhatTheWholeReadGivesThere) {
  const Pixels p = painted(40, 21, {0x112233, 0x445566, 0x778899, 0x0A0B0C});
  // Half-open ranges of rows and columns; the ends may lie past the picture.
  struct Part {
    int y_begin, y_end, x_begin, x_end;
  };
  const Part parts[] = {{3, 17, 5, 9},    {0, 21, 2, 38},   {9, 10, 0, 3},
                        {12, 21, 35, 40}, {15, 99, 30, 99}, {6, 6, 1, 4}};
  for (const picture_saves::SaveKind& kind : picture_saves::saves()) {
    const std::string bytes = picture_saves::encode(p, kind.save);
    if (bytes.empty()) continue;
    TempFile file(bytes);
    for (const Part& part : parts) {
      common::File f;
      ASSERT_FALSE(f.open_to_read(file.path));
      common::PictureReader reader(f, bytes.size());  // a PNG is read once
      SCOPED_TRACE(std::string(kind.name) + ", rows " + std::to_string(part.y_begin) + ".." +
                   std::to_string(part.y_end) + ", columns " + std::to_string(part.x_begin) + ".." +
                   std::to_string(part.x_end));
      // The expected part ends at the picture's edge: 15..99 by 30..99 becomes rows 15 to 20 and
      // columns 30 to 39.
      const int y_end = std::min(part.y_end, 21), x_end = std::min(part.x_end, 40);
      Pixels want, got;
      for (int y = part.y_begin; y < y_end; ++y)
        want.emplace_back(p[static_cast<std::size_t>(y)].begin() + part.x_begin,
                          p[static_cast<std::size_t>(y)].begin() + x_end);
      // The row the next band must begin with. Parts come from the top without gaps or repeats,
      // even from a bottom-up file.
      int next = part.y_begin;
      reader.read_part(part.y_begin, part.y_end, part.x_begin, part.x_end,
                       [&](int y0, int n, const std::uint8_t* const* px) {
                         EXPECT_EQ(y0, next);
                         next = y0 + n;
                         for (int i = 0; i < n; ++i) {
                           got.emplace_back();
                           for (int x = part.x_begin; x < x_end; ++x) {
                             // The row pointer counts from the picture's column 0, not from the
                             // part's first column. Only the columns asked for are looked at.
                             const std::uint8_t* q = px[i] + 3 * x;
                             got.back().push_back(static_cast<std::uint32_t>(q[2]) << 16 |
                                                  static_cast<std::uint32_t>(q[1]) << 8 | q[0]);
                           }
                         }
                       });
      EXPECT_EQ(got, want);
    }
  }
}

// The headers of a 2 x 2 BMP, changed by `edit`.
std::string edited(Save save, void (*edit)(std::string&)) {
  std::string b = picture_saves::encode(painted(2, 2, {0x102030, 0x405060}), save);
  edit(b);
  return b;
}

// Writes the low byte first, as BMP headers store numbers: 16 in two bytes becomes 10 00. There is
// no bounds check, so `b` must reach `at + bytes`, and `bytes` may be at most 4, the size of `v`.
void put(std::string& b, std::size_t at, std::uint32_t v, int bytes = 4) {
  for (int i = 0; i < bytes; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

TEST(Picture, WhatIsNotReadIsNamedWithAFix) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;  // the start of the message
  };
  // The edits use the BMP header's offsets: 10 for the start of the pixels, 14 the header's size,
  // 18 the width, 22 the height, 28 the bits per pixel and 30 the compression. The 24-bit file has
  // 54 + 2 * 8 = 70 bytes; losing 5 takes two of padding and one pixel, leaving 65 where 54 + 14
  // are needed. In the 8-bit file the top row is stored last as two indices and two bytes of
  // padding, so the third byte from the end is pixel (1, 0).
  const Case cases[] = {
      {"16-bit", edited(Save::bmp24, [](std::string& b) { put(b, 28, 16, 2); }),
       "is a 16-bit BMP (5-5-5)"},
      {"16-bit 5-6-5",
       edited(Save::bmp32_bit_fields,
              [](std::string& b) {
                put(b, 28, 16, 2);
                // The masks for red, green and blue follow the 40-byte header at 54, 58 and 62;
                // these select 5, 6 and 5 bits.
                put(b, 54, 0xF800);
                put(b, 58, 0x07E0);
                put(b, 62, 0x1F);
              }),
       "is a 16-bit BMP (5-6-5)"},
      {"RLE", edited(Save::bmp8, [](std::string& b) { put(b, 30, 1); }),
       "is a BMP with RLE compression"},
      {"RLE4", edited(Save::bmp4, [](std::string& b) { put(b, 30, 2); }),
       "is a BMP with RLE compression"},
      {"odd masks", edited(Save::bmp32_bit_fields, [](std::string& b) { put(b, 54, 0xFF); }),
       "is a 32-bit BMP with unusual colour masks"},
      {"old header", edited(Save::bmp24, [](std::string& b) { put(b, 14, 12); }),
       "is a BMP with the old 12-byte header"},
      {"cut short", edited(Save::bmp24, [](std::string& b) { b.resize(b.size() - 5); }),
       "ends before its pixels do (its header says 2 x 2 pixels of 24 bits, 14 bytes from byte "
       "54; the file has 65)"},
      {"taller than it is", edited(Save::bmp8, [](std::string& b) { put(b, 22, 3000); }),
       "ends before its pixels do"},
      {"pixels in the palette", edited(Save::bmp8, [](std::string& b) { put(b, 10, 54); }),
       "is an 8-bit BMP with a palette whose header lies about where its pixels start"},
      {"index past the palette", edited(Save::bmp8, [](std::string& b) { b[b.size() - 3] = 2; }),
       "is an 8-bit BMP with a palette whose pixel (1, 0) uses colour 2 of a palette of 2"},
      {"negative width", edited(Save::bmp24, [](std::string& b) { put(b, 18, 0xFFFFFFFEu); }),
       "has a negative width"},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "is a JPEG"},
      {"GIF", "GIF89a\x02\x00\x02\x00", "is a GIF"},
      {"text", "config.dat of another world\n", "is not an image (it begins with \"config.dat\")"},
      {"binary", std::string("\x00\x01\x02\x03\x04", 5),
       "is not an image (it begins with the bytes 00 01 02 03)"},
      {"empty", "", "is empty"},
      {"BMP header cut", "BM\x10\x00", "is a BMP cut short inside its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = read_picture(c.bytes);
    // Searching backwards from position 0 can match only at the start. A file that was read after
    // all leaves an empty error and fails here too.
    EXPECT_EQ(r.error.rfind(c.says, 0), 0u) << r.error;
    EXPECT_NE(r.error.find("; fix: "), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

TEST(Picture, DamagedPngIsNamed) {
  if (!common::png_supported()) GTEST_SKIP() << "no libpng in this build";
  const std::string good =
      picture_saves::encode(painted(5, 5, {0x102030, 0x405060}), Save::png_rgb);
  std::string bad_crc = good;
  // The signature takes 8 bytes, the chunk's length and type 8 more and its data 13, so the CRC
  // begins at byte 29.
  bad_crc[29] = static_cast<char>(bad_crc[29] ^ 1);  // inside the header chunk's CRC
  struct Case {
    std::string bytes;
    const char* says;
  };
  // Cutting 20 bytes removes the 12-byte end chunk and 8 bytes before it. Keeping 12 leaves the
  // signature and the first chunk's length, so the file ends before any header data.
  const Case cases[] = {
      {good.substr(0, good.size() - 20), "is a PNG that ends before its pixels do"},
      {bad_crc, "is a damaged PNG ("},
      {good.substr(0, 12), "is a PNG that ends before its pixels do"},
  };
  for (const Case& c : cases) {
    const Read r = read_picture(c.bytes);
    EXPECT_EQ(r.error.rfind(c.says, 0), 0u) << r.error;
    EXPECT_NE(r.error.find("; fix: "), std::string::npos) << r.error;
  }
}

}  // namespace
