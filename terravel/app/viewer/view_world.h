#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/tools/diff.h"
#include "app/world/palette.h"
#include "core/diagnostics.h"
#include "core/world.h"
#include "extract/world_files.h"
#include "scripts/colour_tokens.h"

namespace terravel::viewer {

// What the viewer shows of one compiled world, read once when it starts and
// never changed after: the page's requests only read it, from many threads.
// The compiled world comes first, so that the page shows it at once; the
// painted bitmap, the items and the diff follow on a thread of their own
// (wait for `rest` before reading them), then check's findings.
struct ViewWorld {
  // tile: the map file's tile ids; z: its altitude bytes (0..255 as stored);
  // karte: each tile's colour through the extraction's colour table.
  std::unique_ptr<World> compiled;
  ColourTokens tokens;
  // The cells (x * 4096 + y) whose tile the colour table gives no colour of
  // its own: the coast bands the compile painted, shown in the colour of
  // the coast beside them unless the page asks for the bands.
  std::vector<std::uint8_t> bands;
  // The lowest and highest altitude of the map (-128..127).
  int min_altitude = 0, max_altitude = 0;
  // The names the tables give: the colours as palette names them, texture
  // groups by their titles, item tiles by their records' words.
  WorldNames names;
  // Known at once: which of the later layers the world has files for.
  bool has_painted = false;  // bmp/karte.bmp
  bool has_items = false;    // statics files or statics.wsc
  bool has_diff = false;     // a world to compare with
  std::shared_future<void> rest;

  // After `rest`. karte: bmp/karte.bmp as painted; null when it cannot be read.
  std::unique_ptr<World> painted;
  WorldItems items;                       // empty when the world holds none or they cannot be read
  std::vector<std::uint8_t> item_counts;  // items of each cell (x * 4096 + y), at most 255
  // The changes against the world of --against (none without it), and the
  // changes of each block ORed together (bx * 512 + by).
  std::optional<WorldDiff> diff;
  std::vector<std::uint8_t> diff_blocks;
  std::string against;
  // The world of --against as it was compiled (tiles, altitudes, colours),
  // for the page's swipe between the two; null without --against.
  std::shared_ptr<const ViewWorld> before;
  // Every place of the one-pixel errors in bmp/karte.bmp that check counts,
  // in the order tested, at most kOnePixelPlaces of them, and their count.
  std::vector<std::pair<int, int>> one_pixel_places;
  std::int64_t one_pixel_errors = 0;
  // check's findings, collected after the world is up (they take a while).
  std::shared_future<std::vector<Finding>> findings;

  std::uint16_t tile(int x, int y) const { return compiled->tile.at(x, y); }
  // The altitude as the game reads the map file's byte: -128..127.
  int altitude(int x, int y) const { return static_cast<std::int8_t>(compiled->z.at(x, y)); }
  std::uint32_t colour(int x, int y) const {
    return static_cast<std::uint32_t>(compiled->karte.at(x, y)) & 0xFFFFFF;
  }
  bool in_band(int x, int y) const {
    return !bands.empty() &&
           bands[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height()) +
                 static_cast<std::size_t>(y)] != 0;
  }
  std::uint32_t painted_colour(int x, int y) const {
    return static_cast<std::uint32_t>(painted->karte.at(x, y)) & 0xFFFFFF;
  }
  int item_count(int x, int y) const {
    return item_counts.empty()
               ? 0
               : item_counts[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height()) +
                             static_cast<std::size_t>(y)];
  }
  // The texture group whose colour record names `colour` first; none when no
  // colour table names it.
  std::optional<std::int32_t> group_of(std::uint32_t colour) const;
};

// The places of one-pixel errors the viewer marks, at most.
inline constexpr std::size_t kOnePixelPlaces = 200000;

// Fills item_counts from items.
void count_items(ViewWorld& view);
// Fills diff_blocks from diff.
void summarise_diff(ViewWorld& view);

// Reads the world in `folder` ("" for the current folder): config.dat, the map
// file it names and the colour tables; then, on a thread of its own,
// bmp/karte.bmp, the statics files (or statics.wsc) and, when `against` is not
// empty, the changes from the world in that folder; then check's findings.
// Throws WorldFileError (or FatalError for a rule table that cannot be opened)
// for the compiled world and for an `against` without a config.dat; the later
// files only leave their layer empty, with a warning on standard error.
std::shared_ptr<ViewWorld> load_view_world(const std::filesystem::path& folder,
                                           const std::filesystem::path& against = {});

}  // namespace terravel::viewer
