#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/viewer/view_world.h"

namespace terravel::viewer {

// The pictures of the page's map, in tiles of 256 x 256 pixels. At zoom 0 a
// pixel is a cell; each step in zoom doubles that (zoom 3: 8 x 8 pixels a
// cell; zoom -5: the whole map in one tile of 192 x 128 pixels). Tile (0, 0)
// holds cell (0, 0) in its top left corner.
inline constexpr int kTileSize = 256;
inline constexpr int kMinZoom = -5;
inline constexpr int kMaxZoom = 3;

enum class Layer {
  world,     // the compiled world in the extraction's colours, hill-shaded, its coast bands seen
  painted,   // bmp/karte.bmp
  altitude,  // the altitudes as a colour ramp
  items,     // how many items stand on the cells (transparent where none)
  diff,      // what changed against --against (transparent where nothing did)
  mended,    // the world with its coast bands in the coast's colour, as the extraction gives them
  before,    // the world of --against, as `world` draws it
};
inline constexpr std::array<std::string_view, 7> kLayerNames = {
    "world", "painted", "altitude", "items", "diff", "mended", "before"};
std::optional<Layer> layer_named(std::string_view name);

struct TileKey {
  Layer layer = Layer::world;
  int zoom = 0;
  int x = 0;
  int y = 0;
};

// Whether the tile lies in the zoom range and touches the map.
bool tile_exists(const TileKey& key);

// The tiles of one zoom level from (min_x, min_y) up to (max_x, max_y),
// exclusive.
struct TileRange {
  int zoom = 0;
  int min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool contains(const TileKey& key) const {
    return key.zoom == zoom && key.x >= min_x && key.x < max_x && key.y >= min_y && key.y < max_y;
  }
  bool empty() const { return min_x >= max_x || min_y >= max_y; }
  friend bool operator==(const TileRange&, const TileRange&) = default;
};

// The tiles of `zoom` whose pictures may change when the cells of `cells`
// do: those that show the cells, and those a pixel around, whose hillshade
// compares the neighbours (a cell away, or a pixel's width of cells when
// zoomed out). Only tiles that exist; empty when `cells` is.
TileRange tiles_showing(const Rect& cells, int zoom);

// A tile's pixels, four bytes each (red, green, blue, alpha), rows from the
// top; pixels past the map's edge are transparent. The caller checks
// tile_exists.
using Pixels = std::vector<std::uint8_t>;
Pixels render_tile(const ViewWorld& view, const TileKey& key);

// The legend's highlight: over the tile of `key` (its layer `world` or
// `painted`, the colours compared), the cells of another colour than those
// of `colours` dimmed, the others left clear.
Pixels render_highlight(const ViewWorld& view, const TileKey& key,
                        const std::vector<std::uint32_t>& colours);

// How a coast band's cell is drawn in the World layer: its coast's colour
// mixed with this one.
inline constexpr std::uint32_t kBandColour = 0xF4F0D8;

// The colour ramps, as the legends draw them: altitude and item-density stops
// (value, 0xRRGGBB), and the colours of the diff layer.
struct RampStop {
  int value;
  std::uint32_t colour;
};
const std::vector<RampStop>& altitude_ramp();
const std::vector<RampStop>& item_ramp();
std::uint32_t ramp_colour(const std::vector<RampStop>& ramp, double value);
inline constexpr std::uint32_t kDiffTileColour = 0xFF2020;
inline constexpr std::uint32_t kDiffAltitudeColour = 0xFFE000;
inline constexpr std::uint32_t kDiffItemsColour = 0xFF00FF;

// The light of the hillshade on a cell: 1 on flat ground, above 1 on a slope
// that faces the light (from the north-west), below 1 on one that faces away;
// the neighbours compared lie `step` cells away. The slope is taken over the
// eight neighbours (so that the rough heights of a mountain's top do not
// flicker from cell to cell) and the light eases toward its bounds.
double hillshade(const ViewWorld& view, int x, int y, int step);

}  // namespace terravel::viewer
