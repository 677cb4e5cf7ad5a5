/*
 * Checks how bitmaps are parsed from bytes, edited as pixels, written back and replaced on disk,
 * then whole cleaning runs from an input file to its output. The in-memory tests encode a small
 * description of a bitmap, parse it, and compare the saved bytes with a second encoding that holds
 * the expected change, so headers and row padding are compared as well as colours. Bad input is
 * made by damaging a valid file at fixed header offsets and matching the error text. The tests on
 * files work in temporary folders and often list them afterwards, so that a leftover file shows
 * up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "clean_job.h"
#include "common/picture.h"
#include "picture_saves.h"
#include "replace_file.h"
#include "tupfex_test_support.h"

namespace {

namespace fs = std::filesystem;
using common::PixelBuffer;
using tupfex::BitmapError;
using tupfex::BitmapFile;
using tupfex_test::Bmp24;
using tupfex_test::Colour;
using tupfex_test::Encode;
using tupfex_test::ErrorOf;
using tupfex_test::Listing;
using tupfex_test::Picture;
using tupfex_test::ReadBytes;
using tupfex_test::Rows;
using tupfex_test::TempFolder;
using tupfex_test::TestBmp;
using tupfex_test::WriteBytes;

// ---------------------------------------------------------------------------------------
// Reading and writing back

struct FormatCase {
  std::string name;
  // Also the starting point for the expected output: the test copies it and changes a single
  // stored value.
  TestBmp bmp;
  std::vector<std::uint32_t> colours;  // what the pixels read as, rows from the top
  // A palette index where the bitmap has a colour table, a whole pixel value otherwise.
  std::uint32_t repaint_value;         // the stored value for the colour given to pixel 1
};

// Seven by three pixels: wide enough for row padding at every depth.
const std::vector<std::uint32_t> kIndices = {0, 1, 2, 1, 0, 1, 2,  //
                                             2, 2, 0, 0, 1, 1, 0,  //
                                             1, 0, 1, 2, 2, 0, 1};
// One entry for each index used in kIndices; a higher index there would read past the end in
// ThroughPalette.
const std::vector<std::uint32_t> kPalette = {0x00112233, 0x00A0B0C0, 0x00FF0000};

// Looks each index up unchecked, so the caller must keep all of them below the palette's size.
std::vector<std::uint32_t> ThroughPalette(const std::vector<std::uint32_t>& indices,
                                          const std::vector<std::uint32_t>& palette) {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t i : indices) colours.push_back(palette[i]);
  return colours;
}

// Builds the same 7 x 3 picture for each depth and row order. Values and expected colours are both
// listed from the top, so a top-down case (height -3) expects the same colours as its bottom-up
// twin, and a reader that mixed up the row order would fail one of them.
std::vector<FormatCase> FormatCases() {
  std::vector<std::uint32_t> mono;
  // One bit can hold just 0 and 1, so index 2 folds to 0: the first row 0 1 2 1 0 1 2 becomes 0 1
  // 0 1 0 1 0.
  for (std::uint32_t i : kIndices) mono.push_back(i % 2);
  const std::vector<std::uint32_t> two = {0x00000000, 0x00FFFFFF};
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint32_t> rgbx;
  for (std::size_t i = 0; i < kIndices.size(); ++i) {
    // Mixing in the position makes all 21 pixels differ, so a swapped row or column shows up.
    // Pixel 1 has index 1 and becomes 0xA0B0C0 ^ 1 = 0xA0B0C1; positions up to 20 touch the lowest
    // byte alone.
    rgb.push_back(kPalette[kIndices[i]] ^ static_cast<std::uint32_t>(i));
    // The shift binds tighter than the |, so the fourth byte runs from 0x40 to 0x54 and differs
    // for each pixel: pixel 1 is stored as 0x41A0B0C1.
    rgbx.push_back(rgb.back() | static_cast<std::uint32_t>(0x40 + i) << 24);
  }
  std::vector<std::uint32_t> rgbx_colours;
  // The fourth byte is no part of the colour the reader reports, so it is masked off here.
  for (std::uint32_t v : rgbx) rgbx_colours.push_back(v & 0xFFFFFF);
  std::vector<std::uint32_t> palette16 = kPalette;
  // Fills the table up to the 16 entries that four bits can address; entries 3 to 15 are used by
  // no pixel.
  palette16.resize(16, 0x00777777);

  // The last value of each case stores the colour of pixel 0 in pixel 1. At 32 bits pixel 1 keeps
  // its own fourth byte: 0x41000000 | 0x112233 = 0x41112233. In the palette cases pixel 0 has
  // index 0, hence the 0.
  return {
      {"24-bit bottom-up", {7, 3, 24, {}, rgb}, rgb, rgb[0]},
      {"24-bit top-down", {7, -3, 24, {}, rgb}, rgb, rgb[0]},
      // The fourth byte of a 32-bit pixel is kept, also where the colour changes.
      {"32-bit", {7, 3, 32, {}, rgbx}, rgbx_colours, (rgbx[1] & 0xFF000000) | rgb[0]},
      {"32-bit top-down", {7, -3, 32, {}, rgbx}, rgbx_colours, (rgbx[1] & 0xFF000000) | rgb[0]},
      {"8-bit", {7, 3, 8, kPalette, kIndices}, ThroughPalette(kIndices, kPalette), 0},
      {"8-bit top-down", {7, -3, 8, kPalette, kIndices}, ThroughPalette(kIndices, kPalette), 0},
      {"4-bit", {7, 3, 4, palette16, kIndices}, ThroughPalette(kIndices, palette16), 0},
      {"1-bit", {7, 3, 1, two, mono}, ThroughPalette(mono, two), 0},
  };
}

TEST(TupfexBitmapFile, ReadsEachDepthAndWritesBackOnlyTheChangedPixel) {
  for (const FormatCase& c : FormatCases()) {
    const std::vector<std::uint8_t> bytes = Encode(c.bmp);
    BitmapFile file = BitmapFile::FromBytes(bytes, "in.bmp");
    EXPECT_EQ(file.BitsPerPixel(), c.bmp.bits) << c.name;
    EXPECT_EQ(file.Pixels().width, 7) << c.name;
    // The height is reported as positive 3 also for the top-down files, which are described with
    // -3.
    EXPECT_EQ(file.Pixels().height, 3) << c.name;
    EXPECT_EQ(file.Pixels().pixels, c.colours) << c.name;
    // Without an edit the result must match byte for byte, header, colour table and padding
    // included.
    EXPECT_EQ(file.ToBytes(), bytes) << c.name;

    // Give pixel (1, 0) the colour of pixel (0, 0).
    file.Pixels().at(1, 0) = file.Pixels().at(0, 0);
    // The expected file is encoded afresh from the changed description. Values run row by row from
    // the top, so values[1] is pixel (1, 0).
    TestBmp changed = c.bmp;
    changed.values[1] = c.repaint_value;
    EXPECT_EQ(file.ToBytes(), Encode(changed)) << c.name;
  }
}

// Entries 0 and 2 are the same red. Looking up the index of each pixel from its colour on saving
// would turn every 2 into a 0, so the first comparison holds only if untouched pixels keep the
// index they were read with.
TEST(TupfexBitmapFile, PaletteBitmapKeepsIndicesOfColoursListedTwice) {
  const std::vector<std::uint32_t> palette = {0x00FF0000, 0x0000FF00, 0x00FF0000};
  const std::vector<std::uint32_t> indices = {2, 1, 0, 2, 0, 1};
  const std::vector<std::uint8_t> bytes = Encode({3, 2, 8, palette, indices});
  BitmapFile file = BitmapFile::FromBytes(bytes, "twice.bmp");
  EXPECT_EQ(file.ToBytes(), bytes);

  file.Pixels().at(1, 0) = 0x00FF0000;  // index 1 -> the first entry of that colour
  std::vector<std::uint32_t> expected = indices;
  expected[1] = 0;
  EXPECT_EQ(file.ToBytes(), Encode({3, 2, 8, palette, expected}));

  // This colour is not in the table. Saving must fail and name the colour, not fall back to a
  // similar entry.
  file.Pixels().at(2, 0) = 0x00123456;
  EXPECT_NE(ErrorOf([&] { file.ToBytes(); }).find("no colour 0x123456"), std::string::npos);
}

TEST(TupfexBitmapFile, Reads32BitBitFieldsOnlyInTheUsualLayout) {
  // Builds a 2 x 2 bitmap with compression 3 (bit fields) and puts the three channel masks, as
  // little-endian 32-bit words, between the headers and the pixels.
  const auto with_masks = [](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    std::vector<std::uint8_t> bytes = Encode({2, 2, 32, {}, {1, 2, 3, 4}, 3});
    std::vector<std::uint8_t> masks(12);
    for (std::size_t i = 0; i < 4; ++i) {
      masks[i] = static_cast<std::uint8_t>(red >> (8 * i));
      masks[4 + i] = static_cast<std::uint8_t>(green >> (8 * i));
      masks[8 + i] = static_cast<std::uint8_t>(blue >> (8 * i));
    }
    // The 14-byte file header and the 40-byte info header end at byte 54, which is where the masks
    // belong.
    bytes.insert(bytes.begin() + 54, masks.begin(), masks.end());
    // Byte 10 starts the offset of the pixel data, which the 12 inserted bytes moved to 66.
    // Writing the low byte is enough, as both 54 and 66 fit in it.
    bytes[10] = 54 + 12;
    return bytes;
  };
  const BitmapFile usual = BitmapFile::FromBytes(with_masks(0xFF0000, 0xFF00, 0xFF), "bf.bmp");
  EXPECT_EQ(usual.Pixels().pixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // Here the red and blue masks are swapped. The file must be refused, since reading it in the
  // usual layout would silently exchange the two channels.
  EXPECT_NE(ErrorOf([&] {
              BitmapFile::FromBytes(with_masks(0xFF, 0xFF00, 0xFF0000), "bf.bmp");
            }).find("colour masks"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Bad input

struct BadCase {
  // `spoil` damages a copy of a valid file in place; `reason` is a part of the message that must
  // follow, so the wording around it may vary.
  std::string name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  std::string reason;
};

// Overwrites four bytes in little-endian order, as BMP headers store numbers: 100000 (0x000186A0)
// becomes A0 86 01 00. It does not grow the buffer, so at + 4 must not exceed its size.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The header offsets used below: 10 is the start of the pixel data, 14 the size of the info
// header, 18 the width, 22 the height, 28 the bits per pixel and 30 the compression.
TEST(TupfexBitmapFile, RejectsDamagedAndUnsupportedFilesWithAReason) {
  // The last two cases are about arithmetic. 100000 x 100000 pixels are ten thousand million, more
  // than 32 bits can count, and the height 0x80000000 is the lowest 32-bit integer, which has no
  // positive counterpart to turn it into. Both must be reported as too large before any size is
  // computed from them wrongly.
  const std::vector<BadCase> cases = {
      {"empty", [](auto& b) { b.clear(); }, "not a BMP file"},
      {"a PNG", [](auto& b) { b[0] = 0x89, b[1] = 'P'; }, "not a BMP file"},
      {"cut in the file header", [](auto& b) { b.resize(16); }, "truncated"},
      {"cut in the info header", [](auto& b) { b.resize(30); }, "truncated"},
      {"old 12-byte header", [](auto& b) { Put32(b, 14, 12); }, "12-byte header"},
      {"header size 20", [](auto& b) { Put32(b, 14, 20); }, "header is damaged"},
      {"width 0", [](auto& b) { Put32(b, 18, 0); }, "size 0 x 3 is invalid"},
      {"negative width", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-4)); }, "invalid"},
      {"height 0", [](auto& b) { Put32(b, 22, 0); }, "size 4 x 0 is invalid"},
      {"16 bits per pixel", [](auto& b) { b[28] = 16; }, "16 bits per pixel are not supported"},
      {"0 bits per pixel", [](auto& b) { b[28] = 0; }, "0 bits per pixel"},
      {"run-length compressed", [](auto& b) { Put32(b, 30, 1); }, "compressed"},
      {"bit fields at 24 bits", [](auto& b) { Put32(b, 30, 3); }, "compressed"},
      {"pixel data cut short", [](auto& b) { b.pop_back(); }, "truncated"},
      {"pixel data past the end", [](auto& b) { Put32(b, 10, 0x7FFFFFFF); }, "header is damaged"},
      {"pixel data inside the header", [](auto& b) { Put32(b, 10, 40); }, "header is damaged"},
      {"far too large",
       [](auto& b) { Put32(b, 18, 100000), Put32(b, 22, static_cast<std::uint32_t>(-100000)); },
       "too large"},
      {"most negative height", [](auto& b) { Put32(b, 22, 0x80000000u); }, "too large"},
  };
  const std::vector<std::uint8_t> good = Bmp24(Picture({"ABCD", "BCDA", "CDAB"}));
  // The undamaged file must load; otherwise the cases below could fail for a reason that has
  // nothing to do with their damage.
  ASSERT_EQ(BitmapFile::FromBytes(good, "x.bmp").Pixels().width, 4);
  for (const BadCase& c : cases) {
    // A fresh copy for each case, so damage does not add up.
    std::vector<std::uint8_t> bytes = good;
    c.spoil(bytes);
    const std::string message = ErrorOf([&] { BitmapFile::FromBytes(bytes, "map.bmp"); });
    // The name is the one passed to FromBytes, which opens no file of that name; each failure has
    // to carry it.
    EXPECT_NE(message.find("Cannot load bitmap \"map.bmp\": "), std::string::npos)
        << c.name << ": " << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
  }
}

TEST(TupfexBitmapFile, RejectsPaletteBitmapsThatDoNotFitTheirColourTable) {
  const std::vector<std::uint32_t> palette = {0x00000000, 0x00FFFFFF};
  // Index 2 is the first one past a table of two entries. It is value 4 of a picture three pixels
  // wide, so row 4 / 3 = 1 and column 4 % 3 = 1, the (1, 1) in the message.
  std::vector<std::uint8_t> index_too_high = Encode({3, 2, 8, palette, {0, 1, 0, 1, 2, 0}});
  EXPECT_NE(ErrorOf([&] {
              BitmapFile::FromBytes(index_too_high, "p.bmp");
            }).find("pixel (1, 1) uses colour 2 of a colour table with 2 entries"),
            std::string::npos);

  std::vector<std::uint8_t> table_too_long = Encode({3, 2, 8, palette, {0, 1, 0, 1, 1, 0}});
  // Offset 46 holds the number of colours in the table. 200 entries of four bytes would need 800
  // bytes, far more than lie before the pixels of this tiny file. The indices are all valid here,
  // so the count alone causes the error.
  Put32(table_too_long, 46, 200);
  EXPECT_NE(ErrorOf([&] {
              BitmapFile::FromBytes(table_too_long, "p.bmp");
            }).find("colour table is damaged"),
            std::string::npos);
}

TEST(TupfexBitmapFile, SaysWhyAFileCannotBeOpened) {
  TempFolder folder;
  const fs::path missing = folder / "missing.bmp";
  // Compared whole, so the path, the system's reason and the closing full stop are all fixed.
  EXPECT_EQ(ErrorOf([&] { BitmapFile::Load(missing); }),
            "Cannot load bitmap \"" + missing.string() + "\": No such file or directory.");
  // A folder is a case of its own: on POSIX systems it can be opened for reading, and the error
  // comes with the first read.
  fs::create_directory(folder / "dir.bmp");
  EXPECT_NE(ErrorOf([&] { BitmapFile::Load(folder / "dir.bmp"); }).find("Is a directory"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Writing files

TEST(TupfexWriteFileReplacing, ReplacesTheWholeFileAndLeavesNothingElse) {
  TempFolder folder;
  // The old file is much longer than the new one, so bytes left over from it would show in the
  // comparison.
  WriteBytes(folder / "out.bmp", std::vector<std::uint8_t>(1000, 7));
  tupfex::WriteFileReplacing(folder / "out.bmp", {1, 2, 3});
  EXPECT_EQ(ReadBytes(folder / "out.bmp"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.bmp"}));
}

TEST(TupfexWriteFileReplacing, FailsWithoutLeavingATemporaryFile) {
  TempFolder folder;
  EXPECT_NE(ErrorOf([&] { tupfex::WriteFileReplacing(folder / "no" / "out.bmp", {1}); })
                .find("Cannot save bitmap \"" + (folder / "no" / "out.bmp").string() +
                      "\": No such file or directory."),
            std::string::npos);

  // A folder in the way of the file: the rename fails after the data was written.
  fs::create_directories(folder / "out.bmp" / "inside");
  EXPECT_NE(ErrorOf([&] { tupfex::WriteFileReplacing(folder / "out.bmp", {1}); }).find("directory"),
            std::string::npos);
  // The list holds the blocking folder and no temporary file, so the data already written was
  // removed after the failed rename.
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"out.bmp"}));
}

// Where the path is a symbolic link, the file it points to is replaced and the link stays;
// a device is written where it lies.
TEST(TupfexWriteFileReplacing, FollowsALinkAndWritesADeviceInPlace) {
#ifdef _WIN32
  // Symbolic links need a privilege on Windows; its null device is NUL.
  tupfex::WriteFileReplacing("NUL", {1, 2, 3});
#else
  TempFolder folder;
  WriteBytes(folder / "real.bmp", {9});
  // The link's target is relative, and such a target counts from the link's own folder, not from
  // the working folder. Resolving it wrongly would leave real.bmp with its old byte.
  fs::create_symlink("real.bmp", folder / "link.bmp");
  tupfex::WriteFileReplacing(folder / "link.bmp", {1, 2});
  EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
  EXPECT_EQ(ReadBytes(folder / "real.bmp"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"link.bmp", "real.bmp"}));

  tupfex::WriteFileReplacing("/dev/null", {1, 2, 3});
  // A rename over the path would have left a plain file here instead of the device.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

// ---------------------------------------------------------------------------------------
// A whole run on files

TEST(TupfexCleanBitmapFile, WritesBitmapNewBesideTheInputInTheSameFormat) {
  TempFolder folder;
  fs::create_directory(folder / "maps");
  const fs::path input = folder / "maps" / "karte.bmp";
  // The C at (3, 2) stands alone among other colours and is repainted as A. The 2 x 2 block of B
  // and the D in the corner must both stay, hence a count of 1.
  const std::vector<std::uint8_t> original =
      Bmp24(Picture({"AAAAA", "ABBAA", "ABBCA", "AAAAA", "DAAAA"}));
  WriteBytes(input, original);

  const tupfex::CleanResult result = tupfex::CleanBitmapFile(input);

  EXPECT_EQ(result.repainted, 1);
  EXPECT_EQ(result.output, folder / "maps" / "bitmap_new.bmp");
  EXPECT_EQ(ReadBytes(input), original);
  // The same 24-bit file, but for the one repaired pixel.
  EXPECT_EQ(ReadBytes(result.output),
            Bmp24(Picture({"AAAAA", "ABBAA", "ABBAA", "AAAAA", "DAAAA"})));
}

// The pixels the picture reader (the compile's) finds in a file, rows from the top.
picture_saves::Pixels ReadByThePictureReader(const fs::path& path, std::string& error) {
  common::File file;
  common::FileStatus status;
  // Both calls return something true on failure. The result is then empty and `error` stays as it
  // was.
  if (file.open_to_read(path) || file.status(status)) return {};
  picture_saves::Pixels pixels;
  try {
    common::PictureReader reader(file, status.size);
    const int width = reader.info().width;
    // The rows must exist before reading starts, because the callback picks them by number and
    // appends to them.
    pixels.resize(static_cast<std::size_t>(reader.info().height));
    // The callback receives n rows at a time, the first of them being row y0 of the picture.
    reader.read(reader.info().height, width, true,
                [&](int y0, int n, const std::uint8_t* const* rows) {
                  for (int i = 0; i < n; ++i)
                    for (int x = 0; x < width; ++x) {
                      // Three bytes a pixel in the order blue, green, red: 33 22 11 becomes
                      // 0x112233.
                      const std::uint8_t* p = rows[i] + 3 * x;
                      pixels[static_cast<std::size_t>(y0 + i)].push_back(
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
                    }
                });
  } catch (const common::PictureError& e) {
    // What was read before the exception is still returned, so a comparison fails on the missing
    // pixels and `error` can tell why.
    error = e.what();
  }
  return pixels;
}

TEST(TupfexCleanBitmapFile, EveryFormatTheCompileReadsComesOutCleanedAndReadable) {
  // One-pixel errors in three colours; 7 pixels wide for row padding at every depth.
  const PixelBuffer painted = Picture({"AAAAAAA", "ABAAACA", "AAAAAAA", "AADAAAA", "AAAAAAA"});
  picture_saves::Pixels pixels(static_cast<std::size_t>(painted.height));
  for (int y = 0; y < painted.height; ++y)
    for (int x = 0; x < painted.width; ++x)
      pixels[static_cast<std::size_t>(y)].push_back(painted.at(x, y) & 0xFFFFFF);
  TempFolder folder;
  WriteBytes(folder / "reference.bmp", Bmp24(painted));
  // The cleaned 24-bit BMP is the yardstick for all other formats. Its output is named explicitly,
  // so the later runs, which write bitmap_new.bmp, do not overwrite it.
  const tupfex::CleanResult reference =
      tupfex::CleanBitmapFile(folder / "reference.bmp", {}, folder / "reference_new.bmp");
  std::string error;
  const picture_saves::Pixels cleaned = ReadByThePictureReader(folder / "reference_new.bmp", error);
  // The stray dots are B at (1, 1), C at (5, 1) and D at (2, 3).
  ASSERT_EQ(reference.repainted, 3);

  for (const picture_saves::SaveKind& kind : picture_saves::saves()) {
    const std::string bytes = picture_saves::encode(pixels, kind.save);
    // A kind for which the encoder returns no bytes is skipped.
    if (bytes.empty()) continue;
    SCOPED_TRACE(kind.name);
    const fs::path input = folder / (std::string("in") + (kind.png ? ".png" : ".bmp"));
    WriteBytes(input, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    const tupfex::CleanResult result = tupfex::CleanBitmapFile(input);
    EXPECT_EQ(result.repainted, reference.repainted);
    const std::vector<std::uint8_t> out = ReadBytes(result.output);
    // Bytes 28 and 29 hold the bits per pixel, so byte 28 may be read only after this check.
    ASSERT_GE(out.size(), 30u);
    // A BMP keeps its depth; a PNG becomes a 24-bit BMP, and says so.
    EXPECT_EQ(out[28], kind.png ? 24 : bytes[28]);
    EXPECT_EQ(result.note.empty(), !kind.png) << result.note;
    // Compares colours, not bytes, as the formats store the same picture differently.
    EXPECT_EQ(ReadByThePictureReader(result.output, error), cleaned) << error;
    fs::remove(input);
  }
}

// In a picture two rows high each pixel lies on the border. Nothing is repainted, yet the output
// is still written, byte for byte like the input.
TEST(TupfexCleanBitmapFile, SavesTinyBitmapsUnchanged) {
  TempFolder folder;
  const std::vector<std::uint8_t> original = Bmp24(Picture({"ABA", "BAB"}));
  WriteBytes(folder / "tiny.bmp", original);
  EXPECT_EQ(tupfex::CleanBitmapFile(folder / "tiny.bmp").repainted, 0);
  EXPECT_EQ(ReadBytes(folder / "bitmap_new.bmp"), original);
}

TEST(TupfexCleanBitmapFile, WritesNothingWhenTheInputCannotBeRead) {
  TempFolder folder;
  WriteBytes(folder / "notes.bmp", {'h', 'e', 'l', 'l', 'o'});
  // An output from an earlier run must survive a failed one, so the input has to be read
  // successfully before the output is touched.
  WriteBytes(folder / "bitmap_new.bmp", {9, 9, 9});
  EXPECT_NE(ErrorOf([&] { tupfex::CleanBitmapFile(folder / "notes.bmp"); }).find("not a BMP file"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(folder / "bitmap_new.bmp"), (std::vector<std::uint8_t>{9, 9, 9}));
  EXPECT_EQ(Listing(folder.Path()), (std::vector<std::string>{"bitmap_new.bmp", "notes.bmp"}));
}

// Works on paths alone, so none of these files has to exist. A bare file name gives a bare output
// name, which means the working folder.
TEST(TupfexCleanBitmapFile, OutputGoesToTheInputsFolder) {
  EXPECT_EQ(tupfex::OutputPathFor("karte.bmp"), fs::path("bitmap_new.bmp"));
  EXPECT_EQ(tupfex::OutputPathFor("a/b/karte.bmp"), fs::path("a/b/bitmap_new.bmp"));
  EXPECT_EQ(tupfex::OutputPathFor("/maps/karte.bmp"), fs::path("/maps/bitmap_new.bmp"));
}

}  // namespace
