#include "stages/bitmaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/picture.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "core/parallel.h"
#include "core/progress.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;

// One input picture: the open file, its name for messages and its reader
// (which keeps using the file: it stays where it is when the picture moves).
struct BitmapFile {
  fs::path path;
  std::string name;
  std::unique_ptr<common::File> file = std::make_unique<common::File>();
  std::unique_ptr<common::PictureReader> reader;

  const common::PictureInfo& info() const { return reader->info(); }
};

// The error path of a file that cannot be opened, with the file it is about.
[[noreturn]] void cannot_open(const BitmapFile& bmp) {
  throw BitmapFileError(bmp.path, cannot_open_text(bmp.name));
}

[[noreturn]] void refuse(const BitmapFile& bmp, const common::PictureError& e) {
  throw BitmapFileError(bmp.path, "\nError: " + bmp.name + " " + e.what() + ".", true);
}

// Opens a picture and reads its headers: what the reader refuses is refused
// here, before any pixel is loaded. Its note, if it has one, is left to the
// caller (open_bitmap gives it).
BitmapFile open_picture(const fs::path& path) {
  BitmapFile bmp;
  bmp.path = path;
  bmp.name = path.generic_string();
  if (!input_is_file(path) || bmp.file->open_to_read(path)) cannot_open(bmp);
  common::FileStatus status;
  if (bmp.file->status(status)) cannot_open(bmp);
  try {
    bmp.reader = std::make_unique<common::PictureReader>(*bmp.file, status.size);
  } catch (const common::PictureError& e) {
    refuse(bmp, e);
  }
  return bmp;
}

BitmapFile open_bitmap(const fs::path& path) {
  BitmapFile bmp = open_picture(path);
  if (!bmp.info().note.empty()) report_note(bmp.name, 0, "B006", bmp.info().note);
  return bmp;
}

void read(const BitmapFile& bmp, int rows, int columns, bool top_first,
          const common::PictureReader::BandFn& band) {
  try {
    bmp.reader->read(rows, columns, top_first, band);
  } catch (const common::PictureError& e) {
    refuse(bmp, e);
  }
}

// Every pixel of `region` to store(x, y, bgr).
template <typename Store>
void read_region(const BitmapFile& bmp, const Rect& region, Store&& store) {
  try {
    bmp.reader->read_part(region.min_y, region.max_y, region.min_x, region.max_x,
                          [&](int y0, int n, const std::uint8_t* const* pixels) {
                            for (int x = region.min_x; x < region.max_x; ++x)
                              for (int i = 0; i < n; ++i)
                                store(x, y0 + i, pixels[i] + std::size_t(x) * 3);
                          });
  } catch (const common::PictureError& e) {
    refuse(bmp, e);
  }
}

// Rows first .. end - 1 of a picture whose rows can be read from anywhere.
void read_rows(const BitmapFile& bmp, int first, int end, int columns,
               const common::PictureReader::BandFn& band) {
  try {
    bmp.reader->read_rows(first, end, columns, band);
  } catch (const common::PictureError& e) {
    refuse(bmp, e);
  }
}

std::string size_text(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string size_of(const BitmapFile& bmp) {
  return size_text(bmp.info().width, bmp.info().height);
}

// What the user should know before the pixels are read: the map holds 6144 x
// 4096 pixels, and mapz is read by its own size up to karte's.
void warn_about_sizes(const BitmapFile& karte, const BitmapFile& mapz) {
  for (const BitmapFile* bmp : {&karte, &mapz}) {
    if (bmp->info().width > map_width() || bmp->info().height > map_height())
      report_warning(bmp->name, 0, "B006",
                     size_of(*bmp) + ", larger than the map (" +
                         size_text(map_width(), map_height()) + "): only its top-left " +
                         size_text(map_width(), map_height()) + " pixels reach the map");
  }
  const common::PictureInfo &k = karte.info(), &m = mapz.info();
  if (k.width == m.width && k.height == m.height) return;
  const std::int32_t w = std::min(k.width, m.width), h = std::min(k.height, m.height);
  std::string what = size_of(mapz) + ", but " + karte.name + " is " + size_of(karte) + ": ";
  if (w == k.width && h == k.height)
    what += "only its top-left " + size_text(w, h) + " pixels are read";
  else if (w == m.width && h == m.height)
    what += "the cells beyond it take altitude offset 0";
  else
    what += "its top-left " + size_text(w, h) + " pixels are read, and the other cells of " +
            karte.name + "'s " + size_of(karte) + " take altitude offset 0";
  report_warning(mapz.name, 0, "B006", what);
}

// The part of a picture that reaches the grids.
int grid_columns(std::int64_t width) {
  return static_cast<int>(std::min<std::int64_t>(width, grid_width()));
}
int grid_rows(std::int64_t height) {
  return static_cast<int>(std::min<std::int64_t>(height, grid_height()));
}

// A band of rows, in file order, handed to the first `columns` columns: each
// column takes its part of the band, which keeps the rows it reads and the
// column pieces it writes in the cache. store(x, y, bgr) takes each pixel.
template <typename Store>
auto band_to_columns(int columns, ProgressCount* progress, Store& store) {
  // `rows` a constant for the whole bands, so that the inner loop is unrolled.
  auto columns_of = [columns, &store](int y0, auto rows, const std::uint8_t* const* pixels) {
    for (int x = 0; x < columns; ++x) {
      const std::size_t px = std::size_t(x) * 3;
      for (int i = 0; i < rows; ++i) store(x, y0 + i, pixels[i] + px);
    }
  };
  return [columns_of, progress](int y0, int n, const std::uint8_t* const* pixels) {
    if (n == common::kPictureBand)
      columns_of(y0, std::integral_constant<int, common::kPictureBand>{}, pixels);
    else
      columns_of(y0, n, pixels);
    if (progress) progress->step();
  };
}

// Hands every pixel of the first `columns` x `rows` of `bmp` to store(x, y,
// bgr). The files hold rows, the grids columns.
template <typename Store>
void read_pixels(const BitmapFile& bmp, int columns, int rows, ProgressCount* progress,
                 Store&& store) {
  read(bmp, rows, columns, false, band_to_columns(columns, progress, store));
}

// Hands every pixel of the first `columns` pixels of rows first .. end - 1 of
// `bmp` to store(x, y, bgr), as read_pixels does.
template <typename Store>
void read_pixel_rows(const BitmapFile& bmp, int first, int end, int columns,
                     ProgressCount* progress, Store&& store) {
  read_rows(bmp, first, end, columns, band_to_columns(columns, progress, store));
}

// The pixels that load_bitmaps stores.
void store_karte(World& world, int x, int y, const std::uint8_t* p) {
  const std::uint32_t rgb = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  // The high byte of the colour is left as it was.
  std::int32_t& k = world.karte.at(x, y);
  k = static_cast<std::int32_t>((static_cast<std::uint32_t>(k) & 0xFF000000u) | rgb);
}
void store_mapz(World& world, int x, int y, const std::uint8_t* p) {
  world.mapz.at(x, y) = static_cast<std::int8_t>(p[0] - 128);
}

// The extents load_bitmaps reads: karte's part of the grids, and mapz's part
// of that.
struct LoadedArea {
  int columns = 0, rows = 0;
  int mapz_columns = 0, mapz_rows = 0;
};

// mapz's cells beyond its picture take offset 0.
void clear_beyond_mapz(World& world, const LoadedArea& a) {
  for (int x = 0; x < a.columns; ++x)
    for (int y = x < a.mapz_columns ? a.mapz_rows : 0; y < a.rows; ++y) world.mapz.at(x, y) = 0;
}

// The two pictures when their rows can be read from anywhere: each thread
// reads half the rows of karte and then half those of mapz (the half that
// comes first in the file on the calling thread); then `after_karte` runs
// beside the rest of mapz's cells and `after_mapz`. A fault of karte is
// reported before one of mapz, as when the files are read one after the
// other.
void load_in_halves(World& world, const BitmapFile& karte, const BitmapFile& mapz,
                    const LoadedArea& a, const std::function<void()>& after_karte,
                    const std::function<void()>& after_mapz) {
  struct Half {
    int karte_first, karte_end, mapz_first, mapz_end;
    std::exception_ptr karte_fault, mapz_fault;
  };
  // A bottom-up file holds its lower rows first. The first half in the file
  // is whole bands: the bands, and so which fault is met first, are those of
  // one read from the start.
  auto halves = [](const BitmapFile& bmp, int rows) {
    const int first_rows = rows / common::kPictureBand / 2 * common::kPictureBand;
    const int mid = bmp.info().top_down ? first_rows : rows - first_rows;
    return bmp.info().top_down ? std::pair{std::pair{0, mid}, std::pair{mid, rows}}
                               : std::pair{std::pair{mid, rows}, std::pair{0, mid}};
  };
  const auto [karte_first, karte_second] = halves(karte, a.rows);
  const auto [mapz_first, mapz_second] = halves(mapz, a.mapz_rows);
  Half first{karte_first.first, karte_first.second, mapz_first.first, mapz_first.second, {}, {}};
  Half second{
      karte_second.first, karte_second.second, mapz_second.first, mapz_second.second, {}, {}};
  auto load = [&](Half& h, ProgressCount* shown) {
    try {
      read_pixel_rows(karte, h.karte_first, h.karte_end, a.columns, shown,
                      [&](int x, int y, const std::uint8_t* p) { store_karte(world, x, y, p); });
    } catch (...) {
      h.karte_fault = std::current_exception();
      return;
    }
    try {
      read_pixel_rows(mapz, h.mapz_first, h.mapz_end, a.mapz_columns, nullptr,
                      [&](int x, int y, const std::uint8_t* p) { store_mapz(world, x, y, p); });
    } catch (...) {
      h.mapz_fault = std::current_exception();
    }
  };
  {
    ProgressCount progress(
        "loading bitmaps",
        (first.karte_end - first.karte_first + common::kPictureBand - 1) / common::kPictureBand);
    run_beside([&] { load(first, &progress); }, [&] { load(second, nullptr); });
  }
  for (const std::exception_ptr& fault :
       {first.karte_fault, second.karte_fault, first.mapz_fault, second.mapz_fault})
    if (fault) std::rethrow_exception(fault);
  run_beside(
      [&] {
        if (after_karte) after_karte();
      },
      [&] {
        clear_beyond_mapz(world, a);
        if (after_mapz) after_mapz();
      });
}

}  // namespace

std::vector<fs::path> picture_candidates(const fs::path& bmp_dir, std::string_view stem) {
  const std::string name(stem);
  return {bmp_dir / (name + ".bmp"), bmp_dir / (name + ".png")};
}

fs::path picture_path(const fs::path& bmp_dir, std::string_view stem) {
  const std::vector<fs::path> names = picture_candidates(bmp_dir, stem);
  auto there = [](const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
  };
  const bool bmp = there(names[0]), png = there(names[1]);
  if (bmp && png) {
    const std::string a = names[0].generic_string(), b = names[1].generic_string();
    throw BitmapFileError(names[0],
                          "\nError: " + a + " is there beside " + b +
                              ", and only one of them can be read; fix: remove or rename the "
                              "one that is not the picture to compile.",
                          true);
  }
  return png ? names[1] : names[0];
}

void load_bitmaps(World& world, const fs::path& bmp_dir, const std::function<void()>& after_karte,
                  const std::function<void()>& after_mapz) {
  BitmapFile karte = open_bitmap(picture_path(bmp_dir, "karte"));
  BitmapFile mapz = open_bitmap(picture_path(bmp_dir, "mapz"));
  warn_about_sizes(karte, mapz);

  LoadedArea a;
  a.columns = grid_columns(karte.info().width);
  a.rows = grid_rows(karte.info().height);
  // mapz is read as far as it and karte reach; the rest of karte's cells get 0.
  a.mapz_columns = std::min(a.columns, grid_columns(mapz.info().width));
  a.mapz_rows = std::min(a.rows, grid_rows(mapz.info().height));
  if (karte.reader->rows_anywhere() && mapz.reader->rows_anywhere()) {
    load_in_halves(world, karte, mapz, a, after_karte, after_mapz);
    return;
  }

  // The two files fill two grids: mapz is read beside karte and whatever
  // follows it.
  run_beside(
      [&] {
        {
          ProgressCount progress("loading bitmaps",
                                 (a.rows + common::kPictureBand - 1) / common::kPictureBand);
          read_pixels(karte, a.columns, a.rows, &progress,
                      [&](int x, int y, const std::uint8_t* p) { store_karte(world, x, y, p); });
        }
        if (after_karte) after_karte();
      },
      [&] {
        read_pixels(mapz, a.mapz_columns, a.mapz_rows, nullptr,
                    [&](int x, int y, const std::uint8_t* p) { store_mapz(world, x, y, p); });
        clear_beyond_mapz(world, a);
        if (after_mapz) after_mapz();
      });
}

bool load_bitmap_region(World& world, const fs::path& bmp_dir, const Rect& region) {
  const BitmapFile karte = open_picture(picture_path(bmp_dir, "karte"));
  const BitmapFile mapz = open_picture(picture_path(bmp_dir, "mapz"));
  const auto holds_the_map = [](const BitmapFile& bmp) {
    return bmp.info().width == map_width() && bmp.info().height == map_height() &&
           bmp.info().note.empty();
  };
  if (!holds_the_map(karte) || !holds_the_map(mapz)) return false;
  if (region.min_x >= region.max_x || region.min_y >= region.max_y) return true;
  run_beside(
      [&] {
        read_region(karte, region,
                    [&](int x, int y, const std::uint8_t* p) { store_karte(world, x, y, p); });
      },
      [&] {
        read_region(mapz, region,
                    [&](int x, int y, const std::uint8_t* p) { store_mapz(world, x, y, p); });
      });
  return true;
}

BitmapSize read_bitmap_rows(
    const fs::path& file,
    const std::function<void(int y, const std::uint8_t* bgr, int width)>& row) {
  BitmapFile bmp = open_bitmap(file);
  const common::PictureInfo& info = bmp.info();
  read(bmp, info.height, info.width, true, [&](int y0, int n, const std::uint8_t* const* pixels) {
    for (int i = 0; i < n; ++i) row(y0 + i, pixels[i], info.width);
  });
  return {info.width, info.top_down ? -info.height : info.height};
}

}  // namespace terravel
