#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace terravel::viewer {

// A PNG of `width` x `height` pixels of four bytes (red, green, blue, alpha),
// rows from the top, compressed for speed rather than size.
std::string encode_png(std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace terravel::viewer
