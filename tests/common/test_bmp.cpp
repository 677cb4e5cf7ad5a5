// The one encoder and decoder of BMP headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/bmp.h"

namespace {

TEST(BmpHeader, EveryFieldComesBackFromItsOwnBytes) {
  // Distinct values in every field, so that two fields that swapped places show.
  common::BmpHeader h;
  h.file_size = 0x01020304;
  h.pixel_offset = 0x05060708;
  h.info_size = 0x090A0B0C;
  h.width = -0x0D0E0F10;
  h.height = -0x11121314;
  h.planes = 0x1516;
  h.bits = 0x1718;
  h.compression = 0x191A1B1C;
  h.image_size = 0x1D1E1F20;
  h.x_pixels_per_metre = 0x21222324;
  h.y_pixels_per_metre = 0x25262728;
  h.colours_used = 0x292A2B2C;
  h.colours_important = 0x2D2E2F30;
  const auto bytes = common::encode_bmp_header(h);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[2], 0x04);  // little-endian
  const auto back = common::decode_bmp_header(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->file_size, h.file_size);
  EXPECT_EQ(back->pixel_offset, h.pixel_offset);
  EXPECT_EQ(back->info_size, h.info_size);
  EXPECT_EQ(back->width, h.width);
  EXPECT_EQ(back->height, h.height);
  EXPECT_EQ(back->planes, h.planes);
  EXPECT_EQ(back->bits, h.bits);
  EXPECT_EQ(back->compression, h.compression);
  EXPECT_EQ(back->image_size, h.image_size);
  EXPECT_EQ(back->x_pixels_per_metre, h.x_pixels_per_metre);
  EXPECT_EQ(back->y_pixels_per_metre, h.y_pixels_per_metre);
  EXPECT_EQ(back->colours_used, h.colours_used);
  EXPECT_EQ(back->colours_important, h.colours_important);

  // Too short or without the signature, there is no header.
  EXPECT_FALSE(common::decode_bmp_header(std::span(bytes).first(53)).has_value());
  auto png = bytes;
  png[0] = 0x89;
  EXPECT_FALSE(common::decode_bmp_header(png).has_value());
}

TEST(BmpHeader, A24BitHeaderCountsThePaddingOfItsRows) {
  // 5 pixels of 3 bytes make 15 bytes, padded to 16; top-down rows count the same.
  for (const std::int32_t height : {3, -3}) {
    const common::BmpHeader h = common::bmp24_header(5, height);
    EXPECT_EQ(h.file_size, 54u + 16 * 3) << height;
    EXPECT_EQ(h.pixel_offset, 54u);
    EXPECT_EQ(h.info_size, 40u);
    EXPECT_EQ(h.bits, 24);
    EXPECT_EQ(h.height, height);
    EXPECT_EQ(common::check_bmp24_header(h), common::BmpFault::none);
  }
}

}  // namespace
