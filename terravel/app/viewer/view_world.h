#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/diff.h"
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
  // check's findings, collected after the world is up (they take a while).
  std::shared_future<std::vector<Finding>> findings;

  std::uint16_t tile(int x, int y) const { return compiled->tile.at(x, y); }
  // The altitude as the game reads the map file's byte: -128..127.
  int altitude(int x, int y) const { return static_cast<std::int8_t>(compiled->z.at(x, y)); }
  std::uint32_t colour(int x, int y) const {
    return static_cast<std::uint32_t>(compiled->karte.at(x, y)) & 0xFFFFFF;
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
