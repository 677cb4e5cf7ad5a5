#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/world.h"
#include "extract/world_files.h"

namespace terravel {

// What differs between two compiled worlds, cell by cell.
struct WorldDiff {
  static constexpr std::uint8_t kTile = 1, kAltitude = 2, kItems = 4;

  struct TileChange {
    std::uint16_t from = 0, to = 0;
    std::int64_t cells = 0;
  };

  std::int64_t tiles = 0;      // cells whose tile id changed
  std::int64_t altitudes = 0;  // cells whose altitude changed
  std::int64_t items = 0;      // cells whose list of items changed
  bool items_compared = false;
  std::int64_t blocks = 0;               // blocks with at least one changed cell
  std::vector<TileChange> tile_changes;  // every pair, most cells first
  std::optional<Rect> area;              // the smallest rectangle holding every change
  std::vector<std::uint8_t> cell_flags;  // kTile | kAltitude | kItems, at x * 4096 + y

  bool identical() const { return !area.has_value(); }
  std::uint8_t flags(int x, int y) const {
    return cell_flags[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height()) +
                      static_cast<std::size_t>(y)];
  }
};

// Compares two map images (read_map_image) and, when both are given, the items
// of the two worlds; a cell's items differ when its lists differ in length,
// order or any value. `block_columns` and `block_rows`: only the first so many
// columns of blocks and blocks of each (a small world's, for tests; the images
// then need hold only those, where a full map holds them).
WorldDiff compare_worlds(std::span<const std::uint8_t> old_map,
                         std::span<const std::uint8_t> new_map, const WorldItems* old_items,
                         const WorldItems* new_items, int block_columns = blocks_x(),
                         int block_rows = blocks_y());

struct WorldNames;

// The report: counts, blocks, the largest tile changes (at most `top`; each
// tile with the title of its texture group where `names` gives one) and the
// changed area in the order of compile --rect.
void print_world_diff(const WorldDiff& diff, std::FILE* out, std::size_t top = 10,
                      const WorldNames* names = nullptr);
// The same figures as one JSON object (the titles as "from_name" and
// "to_name", null where there is none).
void print_world_diff_json(const WorldDiff& diff, std::FILE* out, std::size_t top = 10,
                           const WorldNames* names = nullptr);

// The files of one world folder, as its config.dat names them (a relative
// path is taken from the folder); statics.wsc and scripts/ beside it. Throws
// WorldFileError when config.dat cannot be read.
struct WorldPaths {
  std::filesystem::path map, index, data, script, scripts;
};
WorldPaths world_paths(const std::filesystem::path& folder);

// What to compare. Either two world folders (their config.dat names the map
// and statics files; statics.wsc is compared when the statics files are
// missing) or the files themselves.
struct DiffArguments {
  bool folders = true;
  std::filesystem::path old_world, new_world;  // folders, or the two map files
  bool statics = false;                        // with files: compare these statics files
  std::filesystem::path old_index, old_data, new_index, new_data;
  std::filesystem::path image;  // empty: no image
  bool json = false;            // the report as JSON (print_world_diff_json)
  bool verbose = false;         // the readers' loading lines on standard error
};

// Exit statuses of diff.
inline constexpr int kDiffSame = 0;
inline constexpr int kDiffDiffers = 1;
inline constexpr int kDiffError = 2;

// The diff command: prints the report on standard output and, when asked,
// writes the image of the changes (6144 x 4096: unchanged cells dimmed in the
// new map's extracted colours, changed tiles red, changed altitudes yellow,
// changed items magenta). Errors go to standard error.
int run_diff(const DiffArguments& args);

}  // namespace terravel
