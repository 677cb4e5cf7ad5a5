#include "output/map_file.h"

#include <cstdint>

#include "core/progress.h"
#include "output/safe_file.h"

namespace terravel {

void write_map_file(World& world, const std::filesystem::path& path) {
  OutputFile out(path);
  write_map_file(world, out);
  out.commit();
}

void write_map_file(World& world, OutputFile& out) {
  const Rect& r = world.rect;
  std::uint8_t block[kMapBlockBytes];
  ProgressCount progress("writing the map file", kBlocksX);
  for (int bx = 0; bx < kBlocksX; ++bx, progress.step()) {
    for (int by = 0; by < kBlocksY; ++by) {
      block[0] = block[1] = block[2] = block[3] = 0;
      std::uint8_t* cell = block + 4;
      for (int y = 8 * by; y < 8 * by + 8; ++y) {
        for (int x = 8 * bx; x < 8 * bx + 8; ++x, cell += 3) {
          if (!r.contains(x, y)) {
            cell[0] = kFillerTile & 0xFF;
            cell[1] = kFillerTile >> 8;
            cell[2] = 0;
            continue;
          }
          const std::int32_t tile = world.tile.at(x, y);
          std::int32_t& z = world.z.at(x, y);
          if (z > 125) z = random_between(world.rng, 120, 125);
          cell[0] = static_cast<std::uint8_t>(tile);
          cell[1] = static_cast<std::uint8_t>(tile >> 8);
          cell[2] = static_cast<std::uint8_t>(z);
        }
      }
      out.write(block, sizeof block);
    }
  }
}

}  // namespace terravel
