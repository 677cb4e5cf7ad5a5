#include "stages/bitmaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/bmp.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "core/parallel.h"
#include "core/progress.h"

namespace terravel {

namespace {

using common::kBmpHeaderBytes;

// One input bitmap: the open file, its name for messages, its length and the
// fields of its header that the loader needs.
struct BitmapFile {
  std::filesystem::path path;
  std::string name;
  common::File file;
  std::uint64_t size = 0;
  std::uint64_t pixel_offset = kBmpHeaderBytes;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

[[noreturn]] void refuse(const BitmapFile& bmp, const std::string& what) {
  throw BitmapFileError(bmp.path, "\nError: " + bmp.name + " " + what + ".");
}

// The error path of a file that cannot be opened, with the file it is about.
[[noreturn]] void cannot_open(const BitmapFile& bmp) {
  throw BitmapFileError(bmp.path, cannot_open_text(bmp.name));
}

BitmapFile open_bitmap(const std::filesystem::path& path) {
  BitmapFile bmp;
  bmp.path = path;
  bmp.name = path.generic_string();
  if (!input_is_file(path) || bmp.file.open_to_read(path)) cannot_open(bmp);
  common::FileStatus status;
  if (bmp.file.status(status)) cannot_open(bmp);
  bmp.size = status.size;
  return bmp;
}

void read_at(const BitmapFile& bmp, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
  if (n == 0) return;
  const common::ReadResult got = bmp.file.read_at(offset, out, n);
  if (got.error || got.bytes != n) refuse(bmp, "could not be read to the end of its pixels");
}

// Reads and checks the header: an uncompressed 24-bit bitmap with an info
// header of at least 40 bytes. The pixels start where the header says, or right
// behind the 54 header bytes when it names an offset inside them.
void read_header(BitmapFile& bmp) {
  std::uint8_t bytes[kBmpHeaderBytes];
  std::optional<common::BmpHeader> header;
  if (bmp.size >= kBmpHeaderBytes) {
    read_at(bmp, 0, bytes, sizeof bytes);
    header = common::decode_bmp_header(bytes);
  }
  if (!header || common::check_bmp24_header(*header) != common::BmpFault::none)
    refuse(bmp, "is not an uncompressed 24-bit bitmap");
  bmp.pixel_offset = std::max<std::uint64_t>(header->pixel_offset, kBmpHeaderBytes);
  bmp.width = header->width;
  bmp.height = header->height;
}

// How the pixels of karte.bmp lie in a file: rows of `width` pixels padded to a
// multiple of 4 bytes, `rows` of them, bottom row first unless the height was
// negative.
struct PixelLayout {
  std::int64_t width = 0;
  std::int64_t rows = 0;
  bool top_down = false;
  std::uint64_t row_bytes = 0;

  // Bytes from the first pixel to the end of the last one (the last row needs
  // no padding).
  std::uint64_t data_bytes() const {
    if (width == 0 || rows == 0) return 0;
    return row_bytes * static_cast<std::uint64_t>(rows - 1) + static_cast<std::uint64_t>(width) * 3;
  }
};

void check_length(const BitmapFile& bmp, const PixelLayout& layout) {
  if (bmp.pixel_offset > bmp.size || bmp.size - bmp.pixel_offset < layout.data_bytes())
    refuse(bmp, "ends before its pixels do");
}

std::string size_of(const BitmapFile& bmp) {
  return std::to_string(bmp.width) + " x " + std::to_string(std::abs(std::int64_t{bmp.height}));
}

const char* orientation_of(const BitmapFile& bmp) {
  return bmp.height < 0 ? "top-down" : "bottom-up";
}

// What the user should know before the pixels are read: mapz.bmp is read with
// the size and row order of karte.bmp, and the map holds 6144 x 4096 pixels.
void warn_about_sizes(const BitmapFile& karte, const BitmapFile& mapz) {
  for (const BitmapFile* bmp : {&karte, &mapz}) {
    if (bmp->width > map_width() || std::abs(std::int64_t{bmp->height}) > map_height())
      report_warning(bmp->name, 0,
                     size_of(*bmp) + ", larger than the map (" + std::to_string(map_width()) +
                         " x " + std::to_string(map_height()) + "): only its top-left " +
                         std::to_string(map_width()) + " x " + std::to_string(map_height()) +
                         " pixels reach the map");
  }
  if (size_of(mapz) != size_of(karte))
    report_warning(mapz.name, 0,
                   size_of(mapz) + ", but " + karte.name + " is " + size_of(karte) +
                       ": the sizes differ, and " + mapz.name + " is read as " + size_of(karte));
  if ((mapz.height < 0) != (karte.height < 0))
    report_warning(mapz.name, 0,
                   size_of(mapz) + " " + orientation_of(mapz) + ", but " + karte.name + " is " +
                       size_of(karte) + " " + orientation_of(karte) + ": " + mapz.name +
                       " is read upside down");
}

// The layout of pixels `width` wide and `height` high (negative: top-down).
PixelLayout layout_of(std::int32_t width, std::int32_t height) {
  PixelLayout layout;
  layout.width = width;
  layout.top_down = height < 0;
  layout.rows = layout.top_down ? -std::int64_t{height} : height;
  layout.row_bytes = common::bmp_row_bytes(static_cast<std::uint64_t>(layout.width), 24);
  return layout;
}

// Rows read at a time: a band of eight rows keeps the rows it reads and the
// column pieces it writes in the cache.
constexpr int kBand = 8;

// The rows of a bitmap that reach the grids: pixels beyond them are dropped.
int grid_rows(const PixelLayout& layout) {
  return static_cast<int>(layout.rows < grid_height() ? layout.rows : grid_height());
}

// Hands every pixel of the grids' part of `bmp` to store(x, y, bgr). The files
// hold rows, the grids columns: read bands of rows in file order and hand each
// column its part of the band.
template <typename Store>
void read_pixels(const BitmapFile& bmp, const PixelLayout& layout, ProgressCount* progress,
                 Store&& store) {
  const int columns = static_cast<int>(layout.width < grid_width() ? layout.width : grid_width());
  const int rows = grid_rows(layout);
  if (columns == 0 || rows == 0) return;
  const std::size_t row_bytes = static_cast<std::size_t>(layout.row_bytes);
  std::vector<std::uint8_t> band(row_bytes * static_cast<std::size_t>(rows < kBand ? rows : kBand));
  std::size_t row_at[kBand];  // where in the band each grid row of it lies
  const std::int64_t last_row = layout.rows - 1;
  auto file_row = [&](std::int64_t y) { return layout.top_down ? y : last_row - y; };

  for (int done = 0; done < rows; done += kBand) {
    const int n = rows - done < kBand ? rows - done : kBand;
    // Grid rows y0 .. y0+n-1 make up this band. Bottom-up files hold the
    // highest y first, so their bands start there, and the file is read front
    // to back.
    const int y0 = layout.top_down ? done : rows - done - n;
    const std::int64_t first = layout.top_down ? file_row(y0) : file_row(y0 + n - 1);
    const std::uint64_t start = static_cast<std::uint64_t>(first) * layout.row_bytes;
    const std::size_t length =
        row_bytes * static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(layout.width) * 3;
    read_at(bmp, bmp.pixel_offset + start, band.data(), length);
    for (int i = 0; i < n; ++i)
      row_at[i] = static_cast<std::size_t>(file_row(y0 + i) - first) * row_bytes;
    for (int x = 0; x < columns; ++x) {
      const std::size_t px = std::size_t(x) * 3;
      for (int i = 0; i < n; ++i) store(x, y0 + i, band.data() + row_at[i] + px);
    }
    if (progress) progress->step();
  }
}

int bands_of(const PixelLayout& layout) { return (grid_rows(layout) + kBand - 1) / kBand; }

}  // namespace

void load_bitmaps(World& world, const std::filesystem::path& bmp_dir,
                  const std::function<void()>& after_karte,
                  const std::function<void()>& after_mapz) {
  BitmapFile karte = open_bitmap(bmp_dir / "karte.bmp");
  BitmapFile mapz = open_bitmap(bmp_dir / "mapz.bmp");
  read_header(karte);
  read_header(mapz);
  if (karte.width < 0) refuse(karte, "has a negative width");

  // mapz.bmp is read with the width and height of karte.bmp.
  const PixelLayout layout = layout_of(karte.width, karte.height);
  check_length(karte, layout);
  warn_about_sizes(karte, mapz);
  check_length(mapz, layout);

  // The two files fill two grids: mapz.bmp is read beside karte.bmp and
  // whatever follows it.
  run_beside(
      [&] {
        {
          ProgressCount progress("loading bitmaps", bands_of(layout));
          read_pixels(karte, layout, &progress, [&](int x, int y, const std::uint8_t* p) {
            const std::uint32_t rgb =
                p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
            // The high byte of the colour is left as it was.
            std::int32_t& k = world.karte.at(x, y);
            k = static_cast<std::int32_t>((static_cast<std::uint32_t>(k) & 0xFF000000u) | rgb);
          });
        }
        if (after_karte) after_karte();
      },
      [&] {
        read_pixels(mapz, layout, nullptr, [&](int x, int y, const std::uint8_t* p) {
          world.mapz.at(x, y) = static_cast<std::int8_t>(p[0] - 128);
        });
        if (after_mapz) after_mapz();
      });
}

BitmapSize read_bitmap_rows(
    const std::filesystem::path& file,
    const std::function<void(int y, const std::uint8_t* bgr, int width)>& row) {
  BitmapFile bmp = open_bitmap(file);
  read_header(bmp);
  if (bmp.width < 0) refuse(bmp, "has a negative width");
  const PixelLayout layout = layout_of(bmp.width, bmp.height);
  check_length(bmp, layout);
  if (layout.width == 0) return {bmp.width, bmp.height};  // rows without pixels
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(layout.width) * 3);
  for (std::int64_t y = 0; y < layout.rows; ++y) {
    const std::int64_t in_file = layout.top_down ? y : layout.rows - 1 - y;
    read_at(bmp, bmp.pixel_offset + static_cast<std::uint64_t>(in_file) * layout.row_bytes,
            pixels.data(), pixels.size());
    row(static_cast<int>(y), pixels.data(), bmp.width);
  }
  return {bmp.width, bmp.height};
}

}  // namespace terravel
