#include "output/map_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "core/progress.h"
#include "output/safe_file.h"

namespace terravel {

void write_map_file(World& world, const std::filesystem::path& path) {
  OutputFile out(path);
  write_map_file(world, out);
  out.commit();
}

namespace {

// The highest altitude of rows y0 .. y1 - 1 in `columns`, whole columns of
// the altitude grid one after the other.
template <typename Z>
std::int32_t highest(std::span<const std::byte> columns, int y0, int y1) {
  const Z* z = reinterpret_cast<const Z*>(columns.data());
  const std::size_t height = static_cast<std::size_t>(grid_height());
  const std::size_t count = columns.size() / sizeof(Z) / height;
  Z top = std::numeric_limits<Z>::min();
  for (std::size_t c = 0; c < count; ++c, z += height)
    for (int y = y0; y < y1; ++y) top = std::max(top, z[y]);
  return top;
}

std::int32_t highest(World& world, int x0, int x1, int y0, int y1) {
  const std::span<const std::byte> columns = world.z.column_bytes(x0, x1);
  return world.z.wide() ? highest<std::int32_t>(columns, y0, y1)
                        : highest<std::int16_t>(columns, y0, y1);
}

}  // namespace

void settle_map_altitudes(World& world) {
  const Rect& r = world.rect;
  if (r.min_x >= r.max_x || r.min_y >= r.max_y) return;
  std::uint8_t record[3];
  // The cells of the rectangle in file order; a column of blocks without an
  // altitude above the top is passed over in one scan.
  for (int bx = r.min_x / 8; bx <= (r.max_x - 1) / 8; ++bx) {
    const int x0 = std::max(8 * bx, r.min_x), x1 = std::min(8 * bx + 8, r.max_x);
    if (highest(world, x0, x1, r.min_y, r.max_y) <= kMapTopAltitude) continue;
    for (int by = r.min_y / 8; by <= (r.max_y - 1) / 8; ++by) {
      const int y0 = std::max(8 * by, r.min_y), y1 = std::min(8 * by + 8, r.max_y);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) encode_map_cell(world, x, y, record);
    }
  }
}

namespace {

// The records of the block of 8 x 8 cells from (x0, y0), wholly inside the
// rectangle and its altitudes settled (none above 125, so encode_map_cell
// would draw nothing): column by column, straight from the grids.
template <typename Z>
void encode_settled_block(World& world, int x0, int y0, std::uint8_t* cells) {
  const Z* z = reinterpret_cast<const Z*>(world.z.column_bytes(x0, x0 + 1).data()) + y0;
  const std::size_t height = static_cast<std::size_t>(grid_height());
  for (int c = 0; c < 8; ++c, z += height) {
    const std::uint16_t* tile = world.tile.column(x0 + c) + y0;
    for (int i = 0; i < 8; ++i) {
      std::uint8_t* cell = cells + (i * 8 + c) * 3;
      cell[0] = static_cast<std::uint8_t>(tile[i]);
      cell[1] = static_cast<std::uint8_t>(tile[i] >> 8);
      cell[2] = static_cast<std::uint8_t>(z[i]);
    }
  }
}

}  // namespace

void write_map_file(World& world, OutputFile& out) {
  const Rect& r = world.rect;
  settle_map_altitudes(world);
  // Settled, the altitudes keep their width for the whole file.
  auto encode_block =
      world.z.wide() ? encode_settled_block<std::int32_t> : encode_settled_block<std::int16_t>;
  std::uint8_t block[kMapBlockBytes];
  ProgressCount progress("writing the map file", blocks_x());
  for (int bx = 0; bx < blocks_x(); ++bx, progress.step()) {
    const bool columns_inside = r.min_x <= 8 * bx && 8 * bx + 8 <= r.max_x;
    for (int by = 0; by < blocks_y(); ++by) {
      block[0] = block[1] = block[2] = block[3] = 0;
      if (columns_inside && r.min_y <= 8 * by && 8 * by + 8 <= r.max_y) {
        encode_block(world, 8 * bx, 8 * by, block + 4);
        out.write(block, sizeof block);
        continue;
      }
      std::uint8_t* cell = block + 4;
      for (int y = 8 * by; y < 8 * by + 8; ++y) {
        for (int x = 8 * bx; x < 8 * bx + 8; ++x, cell += 3) {
          if (!r.contains(x, y)) {
            cell[0] = kFillerTile & 0xFF;
            cell[1] = kFillerTile >> 8;
            cell[2] = 0;
            continue;
          }
          encode_map_cell(world, x, y, cell);
        }
      }
      out.write(block, sizeof block);
    }
  }
}

void write_map_rect(World& world, std::span<std::uint8_t> image) {
  const Rect& r = world.rect;
  if (r.min_x >= r.max_x || r.min_y >= r.max_y) return;
  // The cells of the rectangle in file order, as write_map_file visits them.
  for (int bx = r.min_x / 8; bx <= (r.max_x - 1) / 8; ++bx) {
    // Clips the block to the rectangle: for x from 10 up to but excluding 21, block 1 gives 10..15
    // and block 2 gives 16..20.
    const int x0 = std::max(8 * bx, r.min_x), x1 = std::min(8 * bx + 8, r.max_x);
    for (int by = r.min_y / 8; by <= (r.max_y - 1) / 8; ++by) {
      const int y0 = std::max(8 * by, r.min_y), y1 = std::min(8 * by + 8, r.max_y);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) encode_map_cell(world, x, y, &image[map_record_offset(x, y)]);
    }
  }
}

void write_map_copy(World& world, const common::File& old, OutputFile& out) {
  const Rect& r = world.rect;
  if (r.min_x >= r.max_x || r.min_y >= r.max_y) {
    out.write_copy_of(old, 0, map_file_bytes());
    return;
  }
  // The blocks of one column lie together in the file: per column the run of
  // blocks the rectangle touches, in the order write_map_rect visits them.
  const int by0 = r.min_y / 8, by1 = (r.max_y - 1) / 8 + 1;
  const std::size_t run_bytes = static_cast<std::size_t>(by1 - by0) * kMapBlockBytes;
  std::vector<std::uint8_t> run(run_bytes);
  std::uint64_t copied_to = 0;  // the bytes of `old` before this are in `out`
  for (int bx = r.min_x / 8; bx <= (r.max_x - 1) / 8; ++bx) {
    const std::uint64_t start =
        (static_cast<std::uint64_t>(bx) * static_cast<std::size_t>(blocks_y()) +
         static_cast<std::uint64_t>(by0)) *
        kMapBlockBytes;
    out.write_copy_of(old, copied_to, start - copied_to);
    const common::ReadResult got = old.read_at(start, run.data(), run.size());
    if (got.error || got.bytes != run.size()) {
      out.abandon("cannot read the existing map for",
                  got.error ? got.error : std::make_error_code(std::errc::io_error));
      return;
    }
    const int x0 = std::max(8 * bx, r.min_x), x1 = std::min(8 * bx + 8, r.max_x);
    for (int by = by0; by < by1; ++by) {
      const int y0 = std::max(8 * by, r.min_y), y1 = std::min(8 * by + 8, r.max_y);
      std::uint8_t* block = run.data() + static_cast<std::size_t>(by - by0) * kMapBlockBytes;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          encode_map_cell(world, x, y,
                          block + 4 + static_cast<std::size_t>((y % 8) * 8 + x % 8) * 3);
    }
    out.write(run.data(), run.size());
    copied_to = start + run.size();
  }
  out.write_copy_of(old, copied_to, map_file_bytes() - copied_to);
}

}  // namespace terravel
