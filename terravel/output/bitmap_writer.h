#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/bmp.h"
#include "common/platform.h"
#include "core/world.h"

namespace terravel {

inline constexpr int kBitmapAltitude = 0;
inline constexpr int kBitmapColour = 1;
inline std::size_t bitmap_file_bytes() { return common::kBmpHeaderBytes + map_cells() * 3; }

// Byte offset of the pixel of cell (x, y) in a written bitmap (rows bottom-up).
inline std::size_t bitmap_pixel_offset(int x, int y) {
  return common::kBmpHeaderBytes +
         (static_cast<std::size_t>(map_height() - 1 - y) * static_cast<std::size_t>(map_width()) +
          static_cast<std::size_t>(x)) *
             3;
}

// The 24-bit pixel of an altitude: z + 128 in every channel; values outside
// -128..127 carry into the next channel.
constexpr std::uint32_t altitude_pixel(std::int32_t z) {
  return (static_cast<std::uint32_t>(z) + 128u) * 0x010101u;
}

// Writes the whole map as a 6144 x 4096 24-bit bitmap: mode 0 the altitudes of
// World::z as grey levels (z + 128 in every channel), any other mode the colours
// of World::karte. Prints "\t<path>...".
void write_bitmap(World& world, const std::filesystem::path& path, int mode);

class OutputFile;

// The same into a file opened by the caller, who commits it (or its set);
// prints nothing.
void write_bitmap(const World& world, OutputFile& out, int mode);

// Writes a copy of `old`, an existing altitude bitmap of bitmap_file_bytes()
// bytes, with the pixels of the working rectangle taken from World::z, into a
// file opened by the caller. The rows the rectangle covers lie together
// (bottom row first) and are read, patched and written; the system copies the
// rest. A read of `old` that fails fails `out`.
void write_altitude_bitmap_copy(const World& world, const common::File& old, OutputFile& out);

}  // namespace terravel
