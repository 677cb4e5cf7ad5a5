#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/platform.h"
#include "core/world.h"

namespace terravel {

inline constexpr int kMapBlockBytes = 196;
// 77,070,336 for the default size.
inline std::size_t map_file_bytes() {
  return static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()) *
         kMapBlockBytes;
}
inline constexpr int kFillerTile = 580;
// Altitudes above this are replaced by a random 120..125 as they are written.
inline constexpr int kMapTopAltitude = 125;

// Byte offset of the 3-byte record of cell (x, y) in the map file.
inline std::size_t map_record_offset(int x, int y) {
  const std::size_t block = static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
                            static_cast<std::size_t>(y / 8);
  return block * kMapBlockBytes + 4 + static_cast<std::size_t>((y % 8) * 8 + x % 8) * 3;
}

// The 3-byte record of cell (x, y) from the grids: the low 16 bits of its tile
// and the low 8 bits of its altitude. An altitude above 125 is first replaced
// by a random 120..125, which is stored back into World::z.
inline void encode_map_cell(World& world, int x, int y, std::uint8_t* record) {
  const std::int32_t tile = world.tile.at(x, y);
  std::int32_t z = world.z.at(x, y);
  if (z > kMapTopAltitude) {
    random_at(world.rng, DrawStage::map_writer, x, y);
    z = random_between(world.rng, 120, 125);
    world.z.set(x, y, z);
  }
  record[0] = static_cast<std::uint8_t>(tile);
  record[1] = static_cast<std::uint8_t>(tile >> 8);
  record[2] = static_cast<std::uint8_t>(z);
}

// Replaces every altitude above 125 in the working rectangle by a random
// 120..125, stored back into World::z, with the draws and in the order of
// write_map_file; the map's records then draw nothing, so they and the
// altitude bitmap can be written on two threads. The writers call it
// themselves; a second call finds nothing left to replace.
void settle_map_altitudes(World& world);

// Writes the map file (blocks of 8 x 8 cells) at `path`: the grids' tile and
// altitude inside the working rectangle, the filler tile outside it. Altitudes
// above 125 are replaced by a random 120..125, stored back into World::z.
void write_map_file(World& world, const std::filesystem::path& path);

// The same into a file opened by the caller, who commits it (or its set).
class OutputFile;
void write_map_file(World& world, OutputFile& out);

// Writes the cells of the working rectangle into `image`, a whole map file in
// memory, with the same records and the same random draws as write_map_file;
// every other byte stays as it is.
void write_map_rect(World& world, std::span<std::uint8_t> image);

// The same into a new map file: a copy of `old`, an existing map file of
// map_file_bytes() bytes, with the cells of the working rectangle written into
// it. Only the blocks the rectangle touches are read, patched and written;
// the system copies the rest. A read of `old` that fails fails `out`.
void write_map_copy(World& world, const common::File& old, OutputFile& out);

}  // namespace terravel
