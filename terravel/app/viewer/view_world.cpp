#include "app/viewer/view_world.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/world/check.h"
#include "app/world/world_folder.h"
#include "common/bmp.h"
#include "common/picture.h"
#include "common/pixel_cleaner.h"
#include "common/platform.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "extract/map_reader.h"
#include "output/map_file.h"
#include "stages/bitmaps.h"

namespace terravel::viewer {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The items of a world folder: its statics files, else its statics.wsc; none
// when it holds neither.
bool read_items_possible(const WorldPaths& paths) {
  return (is_file(paths.index) && is_file(paths.data)) || is_file(paths.script);
}

std::optional<WorldItems> read_items(const WorldPaths& paths) {
  if (is_file(paths.index) && is_file(paths.data))
    return read_statics_files(paths.index, paths.data);
  if (is_file(paths.script)) return read_world_item_script(paths.script);
  return std::nullopt;
}

// Reads the tile ids of the map file into World::tile, a column of blocks at
// a time; a short file leaves the rest at tile 0 (read_map_file warns of it).
void read_tiles(World& world, const fs::path& map) {
  const std::size_t kColumnBytes = static_cast<std::size_t>(blocks_y()) * kMapBlockBytes;
  std::vector<std::uint8_t> column(kColumnBytes);
  std::ifstream in(map, std::ios::binary);
  for (int bx = 0; bx < blocks_x() && in; ++bx) {
    in.read(reinterpret_cast<char*>(column.data()), static_cast<std::streamsize>(kColumnBytes));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    const std::size_t base = static_cast<std::size_t>(bx) * kColumnBytes;
    for (int x = bx * 8; x < bx * 8 + 8; ++x) {
      std::uint16_t* tiles = world.tile.column(x);
      for (int y = 0; y < map_height(); ++y) {
        const std::size_t at = map_record_offset(x, y) - base;
        if (at + 1 < got) tiles[y] = static_cast<std::uint16_t>(column[at] | column[at + 1] << 8);
      }
    }
  }
}

// The compiled world: tile ids and altitudes from the map file, and each
// tile's colour as the colour extraction gives it. A map file that is missing
// or not of a whole map's size is refused.
std::unique_ptr<World> read_compiled(const WorldPaths& paths, ColourTokens& tokens,
                                     std::vector<std::uint8_t>& bands) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(paths.map, error);
  if (error || !is_file(paths.map))
    throw WorldFileError(paths.map.generic_string() + ": cannot be read" +
                         (error ? ": " + error.message() : ""));
  if (size != map_file_bytes())
    throw WorldFileError(paths.map.generic_string() + ": holds " + std::to_string(size) +
                         " bytes, not the " + std::to_string(map_file_bytes()) + " of a whole map");
  auto world = std::make_unique<World>();
  std::thread tiles([&] { read_tiles(*world, paths.map); });
  struct Join {
    std::thread& t;
    ~Join() { t.join(); }
  } join{tiles};
  read_colour_tokens(tokens, paths.scripts);
  if (!read_map_file(*world, tokens, paths.map))
    throw WorldFileError(paths.map.generic_string() + ": cannot be read");
  // The cells that the mending of the coasts gives a colour are the bands.
  bands.assign(map_cells(), 0);
  for (int x = 1; x < map_width(); ++x) {
    const std::int32_t* column = world->karte.column(x);
    std::uint8_t* band =
        bands.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height());
    for (int y = 1; y < map_height(); ++y) band[y] = column[y] == undecided_colour;
  }
  compensate_coasts(*world, tokens);
  return world;
}

void altitude_range(ViewWorld& view) {
  int low = 127, high = -128;
  for (int x = 0; x < map_width(); ++x)
    for (int y = 0; y < map_height(); ++y) {
      const int a = view.altitude(x, y);
      low = std::min(low, a);
      high = std::max(high, a);
    }
  view.min_altitude = low;
  view.max_altitude = high;
}

// The painted grid as the pixel cleaner reads it, left as it is: the
// repaints of a column are kept beside it.
class PaintedColumns final : public common::PixelColumns {
 public:
  PaintedColumns(const Grid<std::int32_t>& karte, int width, int height)
      : karte_(karte),
        width_(width),
        height_(height),
        repainted_(static_cast<std::size_t>(width)) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  void read_columns(int first, int count, std::uint32_t* out, std::size_t pitch) const override {
    for (int i = 0; i < count; ++i) {
      const std::int32_t* column = karte_.column(first + i);
      std::uint32_t* to = out + static_cast<std::size_t>(i) * pitch;
      for (int y = 0; y < height_; ++y) to[y] = static_cast<std::uint32_t>(column[y]);
      for (const auto& [y, colour] : repainted_[static_cast<std::size_t>(first + i)])
        to[y] = colour;
    }
  }
  void write(std::span<const common::Repaint> repaints) override {
    for (const common::Repaint& r : repaints) {
      auto& column = repainted_[static_cast<std::size_t>(r.x)];
      const auto it =
          std::find_if(column.begin(), column.end(), [&](const auto& p) { return p.first == r.y; });
      if (it != column.end())
        it->second = r.colour;
      else
        column.emplace_back(r.y, r.colour);
    }
  }

 private:
  const Grid<std::int32_t>& karte_;
  int width_, height_;
  std::vector<std::vector<std::pair<int, std::uint32_t>>> repainted_;
};

// The one-pixel errors of the karte picture as check counts them (tupfex's
// rule over the part of the picture the grids hold), with their places.
void find_one_pixel_errors(ViewWorld& view, const fs::path& bmp_dir) {
  if (!view.painted) return;
  int width = 0, height = 0;
  try {
    common::File file;
    common::FileStatus status;
    if (file.open_to_read(picture_path(bmp_dir, kColourPicture)) || file.status(status)) return;
    const common::PictureReader reader(file, status.size);
    width = static_cast<int>(std::min<std::int64_t>(reader.info().width, grid_width()));
    height = static_cast<int>(std::min<std::int64_t>(reader.info().height, grid_height()));
  } catch (const std::exception&) {
    return;  // the painted layer's reading said what is wrong with it
  }
  if (width < 3 || height < 3) return;
  PaintedColumns columns(view.painted->karte, width, height);
  common::CleanOptions options;
  options.positions = kOnePixelPlaces;
  common::OnePixelErrors errors = common::clean_columns(columns, options);
  view.one_pixel_errors = errors.count;
  view.one_pixel_places = std::move(errors.first);
}

std::unique_ptr<World> read_painted(const fs::path& folder) {
  auto world = std::make_unique<World>();
  try {
    load_bitmaps(*world, folder / kBitmapsFolder);
  } catch (const BitmapFileError& e) {
    warn("view: " + e.file().generic_string() + ": cannot be read; the painted layer stays empty");
    return nullptr;
  }
  return world;
}

WorldDiff compare_with(const WorldPaths& theirs, const WorldPaths& ours,
                       const std::optional<WorldItems>& our_items) {
  const std::optional<WorldItems> their_items = read_items(theirs);
  const FileImage old_map = read_map_image(theirs.map), new_map = read_map_image(ours.map);
  const bool items = their_items && our_items;
  if (!items) warn("view: one of the two worlds holds no items; items are not compared");
  return compare_worlds(old_map.bytes(), new_map.bytes(), items ? &*their_items : nullptr,
                        items ? &*our_items : nullptr);
}

// What follows the compiled world: the painted bitmap beside the items and
// the diff. A file that cannot be read leaves its layer empty.
void read_rest(ViewWorld& view, const fs::path& folder, const WorldPaths& paths,
               const std::optional<WorldPaths>& theirs) {
  std::thread painted([&] { view.painted = read_painted(folder); });
  try {
    std::optional<WorldItems> items = read_items(paths);
    if (theirs) view.diff = compare_with(*theirs, paths, items);
    if (items) view.items = std::move(*items);
  } catch (const WorldFileError& e) {
    warn(std::string("view: ") + e.what());
  }
  if (theirs) {
    try {
      auto before = std::make_shared<ViewWorld>();
      before->compiled = read_compiled(*theirs, before->tokens, before->bands);
      view.before = std::move(before);
    } catch (const std::exception& e) {
      warn(std::string("view: ") + e.what() + "; the older world cannot be shown");
    }
  }
  painted.join();
  count_items(view);
  summarise_diff(view);
}

}  // namespace

std::optional<std::int32_t> ViewWorld::group_of(std::uint32_t colour) const {
  for (const ColourRecord& r : tokens.colour_records)
    if (static_cast<std::uint32_t>(r.colour) == colour) return r.group;
  return std::nullopt;
}

void count_items(ViewWorld& view) {
  view.item_counts.assign(
      static_cast<std::size_t>(map_width()) * static_cast<std::size_t>(map_height()), 0);
  for (const PlacedItem& p : view.items.items) {
    if (p.x < 0 || p.x >= map_width() || p.y < 0 || p.y >= map_height()) continue;
    std::uint8_t& n =
        view.item_counts[static_cast<std::size_t>(p.x) * static_cast<std::size_t>(map_height()) +
                         static_cast<std::size_t>(p.y)];
    if (n < 255) ++n;
  }
}

void summarise_diff(ViewWorld& view) {
  view.diff_blocks.assign(
      static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()), 0);
  if (!view.diff) return;
  for (int x = 0; x < map_width(); ++x)
    for (int y = 0; y < map_height(); ++y)
      view.diff_blocks[static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
                       static_cast<std::size_t>(y / 8)] |= view.diff->flags(x, y);
}

std::shared_ptr<ViewWorld> load_view_world(const fs::path& folder, const fs::path& against) {
  auto view = std::make_shared<ViewWorld>();
  const WorldPaths paths = world_paths(folder);
  std::optional<WorldPaths> theirs;
  if (!against.empty()) theirs = world_paths(against);
  view->compiled = read_compiled(paths, view->tokens, view->bands);
  altitude_range(*view);
  view->names = world_names(folder);
  view->has_painted =
      std::ranges::any_of(picture_candidates(folder / kBitmapsFolder, kColourPicture),
                          [](const fs::path& p) { return is_file(p); });
  view->has_items = read_items_possible(paths);
  view->has_diff = theirs.has_value();
  view->against = against.generic_string();
  ViewWorld* v = view.get();
  view->rest = std::async(std::launch::async, [v, folder, paths, theirs] {
                 read_rest(*v, folder, paths, theirs);
               }).share();
  // check prints nothing: its findings come back. It runs after the rest, as
  // both report through the one sink of findings.
  view->findings = std::async(std::launch::async, [v, folder] {
                     v->rest.wait();
                     find_one_pixel_errors(*v, folder / kBitmapsFolder);
                     return check_world(folder);
                   }).share();
  return view;
}

}  // namespace terravel::viewer
