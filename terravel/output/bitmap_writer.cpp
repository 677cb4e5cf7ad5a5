#include "output/bitmap_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <type_traits>
#include <vector>

#include "common/bmp.h"
#include "core/progress.h"
#include "output/safe_file.h"

namespace terravel {

namespace {

void put_header(OutputFile& out) {
  const auto header = common::encode_bmp_header(common::bmp24_header(map_width(), map_height()));
  out.write(header.data(), header.size());
}

}  // namespace

void write_bitmap(World& world, const std::filesystem::path& path, int mode) {
  say("\t" + path.string() + "...\n");
  OutputFile out(path);
  write_bitmap(world, out, mode);
  out.commit();
}

namespace {

// The grids keep each column together while the file wants rows, bottom row
// first: gather bands of rows column by column, then write the band's rows.
// Sixteen rows read a column's piece in whole cache lines and keep the band in
// the cache; the band's rows lie a few lines more than a row apart, so that
// the sixteen pixels a column gives do not fall into the same cache sets.
// pixel(x, y) gives the 0x00RRGGBB of a cell.
template <typename Pixel>
void write_rows(OutputFile& out, Pixel&& pixel) {
  constexpr int kBand = 16;
  const std::size_t kRowBytes = static_cast<std::size_t>(map_width()) * 3;
  const std::size_t kStride = kRowBytes + 64 * 3;
  std::vector<std::uint8_t> band(kStride * kBand);
  // `rows` a constant for the whole bands, so that the inner loop is unrolled.
  auto gather = [&](int top, auto rows) {
    for (int x = 0; x < map_width(); ++x) {
      for (int i = 0; i < rows; ++i) {
        const std::uint32_t v = pixel(x, top + i);
        std::uint8_t* px = band.data() + std::size_t(i) * kStride + std::size_t(x) * 3;
        px[0] = static_cast<std::uint8_t>(v);
        px[1] = static_cast<std::uint8_t>(v >> 8);
        px[2] = static_cast<std::uint8_t>(v >> 16);
      }
    }
  };
  ProgressCount progress("writing the bitmap", (map_height() + kBand - 1) / kBand);
  for (int end = map_height(); end > 0; end -= kBand, progress.step()) {
    const int rows = std::min(kBand, end);
    if (rows == kBand)
      gather(end - kBand, std::integral_constant<int, kBand>{});
    else
      gather(end - rows, rows);
    for (int i = rows - 1; i >= 0; --i)
      out.write(band.data() + std::size_t(i) * kStride, kRowBytes);
  }
}

}  // namespace

void write_bitmap(const World& world, OutputFile& out, int mode) {
  put_header(out);
  if (mode == kBitmapAltitude)
    write_rows(out, [&](int x, int y) { return altitude_pixel(world.z.at(x, y)); });
  else
    write_rows(out, [&](int x, int y) { return static_cast<std::uint32_t>(world.karte.at(x, y)); });
}

void write_altitude_bitmap_copy(const World& world, const common::File& old, OutputFile& out) {
  const Rect& r = world.rect;
  if (r.min_x >= r.max_x || r.min_y >= r.max_y) {
    out.write_copy_of(old, 0, bitmap_file_bytes());
    return;
  }
  const std::size_t first = bitmap_pixel_offset(0, r.max_y - 1);
  const std::size_t end =
      bitmap_pixel_offset(0, r.min_y) + static_cast<std::size_t>(map_width()) * 3;
  std::vector<std::uint8_t> rows(end - first);
  const common::ReadResult got = old.read_at(first, rows.data(), rows.size());
  if (got.error || got.bytes != rows.size()) {
    out.abandon("cannot read the existing bitmap for",
                got.error ? got.error : std::make_error_code(std::errc::io_error));
    return;
  }
  for (int x = r.min_x; x < r.max_x; ++x) {
    for (int y = r.min_y; y < r.max_y; ++y) {
      const std::uint32_t v = altitude_pixel(world.z.at(x, y));
      std::uint8_t* px = rows.data() + (bitmap_pixel_offset(x, y) - first);
      px[0] = static_cast<std::uint8_t>(v);
      px[1] = static_cast<std::uint8_t>(v >> 8);
      px[2] = static_cast<std::uint8_t>(v >> 16);
    }
  }
  out.write_copy_of(old, 0, first);
  out.write(rows.data(), rows.size());
  out.write_copy_of(old, end, bitmap_file_bytes() - end);
}

}  // namespace terravel
