/*
 * Checks the BMP files that write_bitmap produces by reading them back as raw bytes. Each test
 * fills cells of a world, writes the file into a temporary folder with stdout captured, then looks
 * up pixels by their computed byte offset. Two tests use the full 6144 x 4096 map, and the last
 * one switches to a small world so that every pixel can be compared.
 */
#include <gtest/gtest.h>

#include "output/bitmap_writer.h"
#include "test_support.h"

namespace terravel {
namespace {

// Rows are stored bottom-up after the 54 header bytes, so y = 4095 comes first. A row takes 6144 *
// 3 = 18432 bytes, a multiple of 4, so no row padding enters the sum.
std::size_t pixel_offset(int x, int y) {
  return 54 +
         (static_cast<std::size_t>(kMapHeight - 1 - y) * kMapWidth + static_cast<std::size_t>(x)) *
             3;
}

TEST(BitmapWriter, HeaderIsTheFixedWindowsBitmapHeader) {
  testing::TempDir dir;
  auto w = testing::make_world();
  ::testing::internal::CaptureStdout();
  write_bitmap(*w, dir / "out.bmp", kBitmapAltitude);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\t" + (dir / "out.bmp").string() + "...\n");
  const auto b = testing::read_bytes(dir / "out.bmp");
  ASSERT_EQ(b.size(), 75497526u);
  // Multi-byte fields are little-endian: 36 00 80 04 is 0x04800036 = 75497526, the file size
  // checked above.
  const std::vector<std::uint8_t> expected = {
      'B',  'M',  0x36, 0x00, 0x80, 0x04, 0,    0,    0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
      0x00, 0x18, 0,    0,    0x00, 0x10, 0,    0,    1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
      0,    0,    0xC4, 0x0E, 0,    0,    0xC4, 0x0E, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 54), expected);
}

TEST(BitmapWriter, AltitudeAndColourPixels) {
  testing::TempDir dir;
  auto w = testing::make_world();
  // The expected bytes are those of (z + 128) * 0x010101, lowest first. For z = 251 that is 0x17B
  // * 0x010101 = 0x17C7C7B, giving 7B, 7C, 7C with the top carry dropped.
  struct Case {
    int x, y;
    std::int32_t z;
    std::uint8_t b, g, r;
  } cases[] = {
      {0, 4095, 0, 0x80, 0x80, 0x80},  // first pixel of the file
      {1, 0, -128, 0x00, 0x00, 0x00},  {2, 0, 127, 0xFF, 0xFF, 0xFF}, {3, 7, -5, 0x7B, 0x7B, 0x7B},
      {4, 8, 251, 0x7B, 0x7C, 0x7C},    // values past 127 carry into the next channel
      {6143, 0, 10, 0x8A, 0x8A, 0x8A},  // last pixel of the file
  };
  for (const Case& c : cases) w->z.set(c.x, c.y, c.z);
  w->karte.at(5, 100) = 0xE6FF00;
  ::testing::internal::CaptureStdout();
  write_bitmap(*w, dir / "z.bmp", kBitmapAltitude);
  write_bitmap(*w, dir / "k.bmp", kBitmapColour);
  ::testing::internal::GetCapturedStdout();
  const auto zb = testing::read_bytes(dir / "z.bmp");
  ASSERT_EQ(zb.size(), bitmap_file_bytes());
  for (const Case& c : cases) {
    const std::size_t o = pixel_offset(c.x, c.y);
    EXPECT_EQ(zb[o], c.b) << c.x << "," << c.y;
    EXPECT_EQ(zb[o + 1], c.g) << c.x << "," << c.y;
    EXPECT_EQ(zb[o + 2], c.r) << c.x << "," << c.y;
  }
  EXPECT_EQ(pixel_offset(6143, 0), zb.size() - 3);
  const auto kb = testing::read_bytes(dir / "k.bmp");
  const std::size_t o = pixel_offset(5, 100);
  // The colour 0xE6FF00 is stored blue, green, red.
  EXPECT_EQ(kb[o], 0x00);
  EXPECT_EQ(kb[o + 1], 0xFF);
  EXPECT_EQ(kb[o + 2], 0xE6);
  EXPECT_EQ(kb[pixel_offset(6, 100)], 0);
}

// Every pixel in its place, in a world whose rows do not come in whole bands
// of the writer (40 = 2 x 16 + 8).
TEST(BitmapWriter, EveryPixelOfASmallWorldInItsPlace) {
  set_world_size(WorldSize{64, 40});
  testing::TempDir dir;
  auto w = testing::make_world();
  // Gives -125 to 124, so z + 128 stays within 3 to 252 and no channel carries.
  auto z_of = [](int x, int y) { return (x * 7 + y * 3) % 250 - 125; };
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 40; ++y) w->z.set(x, y, z_of(x, y));
  ::testing::internal::CaptureStdout();
  write_bitmap(*w, dir / "z.bmp", kBitmapAltitude);
  ::testing::internal::GetCapturedStdout();
  const auto b = testing::read_bytes(dir / "z.bmp");
  ASSERT_EQ(b.size(), 54u + 64 * 40 * 3);
  int wrong = 0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 40; ++y) {
      // pixel_offset is built on the full map's constants, so the offset is worked out here for 64
      // x 40.
      const std::size_t o =
          54 + (static_cast<std::size_t>(39 - y) * 64 + static_cast<std::size_t>(x)) * 3;
      const auto grey = static_cast<std::uint8_t>(z_of(x, y) + 128);
      if (b[o] != grey || b[o + 1] != grey || b[o + 2] != grey) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // The size is not tied to this world object, so the default is put back for tests that run later
  // in the process.
  set_world_size(WorldSize{});
}

}  // namespace
}  // namespace terravel
