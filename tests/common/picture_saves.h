#pragma once

// One picture saved the ways image editors save it, for the tests of the
// picture reader and of its users: every BMP depth and header the reader
// takes, and PNG (where the build has libpng).

#include <cstdint>
#include <string>
#include <vector>

namespace picture_saves {

// pixels[y][x] = 0x00RRGGBB, y counted from the top.
using Pixels = std::vector<std::vector<std::uint32_t>>;

enum class Save {
  bmp24,             // bottom-up, 40-byte header
  bmp24_top_down,    // negative height
  bmp24_v5,          // 124-byte header
  bmp32,             // blue, green, red and an alpha byte
  bmp32_bit_fields,  // 108-byte header with the colour masks
  bmp8,              // palette of the picture's colours
  bmp8_top_down,
  bmp4,
  bmp1,
  png_rgb,
  png_rgba,
  png_palette,
  png_grey,  // the picture's greys (blue byte)
  png_grey_alpha,
  png_rgb16,  // 16 bits a channel, the low byte other than the high one
  png_interlaced,
};

struct SaveKind {
  Save save;
  const char* name;
  bool png;
};

// Every save this build can make.
const std::vector<SaveKind>& saves();

// The file's bytes; empty when the picture does not fit the save (more colours
// than a palette holds, colours where greys are due).
std::string encode(const Pixels& pixels, Save save);

}  // namespace picture_saves
