/*
 * Turns the view's grids into square RGBA tiles, one pixel at a time. A pixel's place in its tile
 * gives a footprint of map cells, and the footprint and layer give a colour; a pixel that gets
 * none keeps the zeroes its buffer starts with and so stays transparent. The highlight overlay
 * walks a tile the same way, so the two line up. The tile range for changed cells depends on how
 * far the hillshade looks, so its reach and the shading step must change together.
 */
#include "app/viewer/render.h"

#include <algorithm>
#include <cmath>

namespace terravel::viewer {

namespace {

// The cells that pixel `p` of a tile starting at pixel `origin` covers along
// one axis: [first, first + span).
struct Footprint {
  int first;
  int span;
};
// Zoomed in, several pixels share a cell: at zoom 3, pixel 5 of a tile starting at pixel 256 gives
// 261 >> 3, cell 32. Zoomed out, a pixel covers a square of cells: at zoom -2 the same pixel
// starts at cell 1044 and spans 4.
Footprint footprint(int zoom, int origin, int p) {
  if (zoom >= 0) return {(origin + p) >> zoom, 1};
  const int scale = 1 << -zoom;
  return {(origin + p) * scale, scale};
}

// `i` counts pixels, row times tile size plus column, not bytes.
void put(Pixels& px, int i, std::uint32_t rgb, std::uint8_t alpha = 255) {
  px[static_cast<std::size_t>(i) * 4] = static_cast<std::uint8_t>(rgb >> 16);
  px[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
  px[static_cast<std::size_t>(i) * 4 + 2] = static_cast<std::uint8_t>(rgb);
  px[static_cast<std::size_t>(i) * 4 + 3] = alpha;
}

// Adding a half rounds each channel. The clamp keeps a bright one from spilling into the next: 200
// at light 1.6 would be 320 and stays at 255.
std::uint32_t shaded(std::uint32_t rgb, double light) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double c = static_cast<double>((rgb >> shift) & 0xFF) * light;
    out |= static_cast<std::uint32_t>(std::clamp(c + 0.5, 0.0, 255.0)) << shift;
  }
  return out;
}

// Averages all three channels at once. The mask drops the bit each shift brings in from the
// channel above, and two halves add to at most 254, so no sum carries over.
std::uint32_t mixed(std::uint32_t a, std::uint32_t b) {
  return ((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F);
}

// The items standing in a footprint, per cell; whole blocks are counted from
// the block lists when a pixel covers them.
double item_density(const ViewWorld& view, Footprint fx, Footprint fy) {
  std::int64_t items = 0;
  const int x1 = std::min(fx.first + fx.span, map_width()),
            y1 = std::min(fy.first + fy.span, map_height());
  // Spans from 8 up are powers of two and start on a multiple of themselves, so they cover whole
  // blocks of 8 x 8 cells. Without block lists the cell loop counts instead.
  if (fx.span >= 8 && !view.items.block_first.empty()) {
    for (int bx = fx.first / 8; bx < x1 / 8; ++bx)
      for (int by = fy.first / 8; by < y1 / 8; ++by) {
        const std::size_t b = static_cast<std::size_t>(bx) * static_cast<std::size_t>(blocks_y()) +
                              static_cast<std::size_t>(by);
        // A block's count is the next block's start less its own, so the list needs one entry past
        // the last block.
        items += view.items.block_first[b + 1] - view.items.block_first[b];
      }
  } else {
    for (int x = fx.first; x < x1; ++x)
      for (int y = fy.first; y < y1; ++y) items += view.item_count(x, y);
  }
  // Divides by the cells left after the cut at the map's edge, so the footprint must begin on the
  // map. Six items on 2 x 2 cells give 1.5.
  return static_cast<double>(items) / (static_cast<double>(x1 - fx.first) * (y1 - fy.first));
}

// The changes in a footprint, ORed.
std::uint8_t diff_flags(const ViewWorld& view, Footprint fx, Footprint fy) {
  if (!view.diff) return 0;
  const int x1 = std::min(fx.first + fx.span, map_width()),
            y1 = std::min(fy.first + fy.span, map_height());
  std::uint8_t flags = 0;
  if (fx.span >= 8) {
    for (int bx = fx.first / 8; bx < x1 / 8; ++bx)
      for (int by = fy.first / 8; by < y1 / 8; ++by)
        flags |=
            view.diff_blocks[static_cast<std::size_t>(bx) * static_cast<std::size_t>(blocks_y()) +
                             static_cast<std::size_t>(by)];
  } else {
    for (int x = fx.first; x < x1; ++x)
      for (int y = fy.first; y < y1; ++y) flags |= view.diff->flags(x, y);
  }
  return flags;
}

// The terrain layers sample the footprint's first cell, while items and changes gather all of it,
// so a lone one still shows when zoomed out.
void render_pixel(const ViewWorld& view, Layer layer, Footprint fx, Footprint fy, Pixels& px,
                  int i) {
  const int x = fx.first, y = fy.first;
  switch (layer) {
    case Layer::world:
    case Layer::mended: {
      std::uint32_t rgb = view.colour(x, y);
      // The band is mixed in before the shading, so it shows the relief too.
      if (layer == Layer::world && view.in_band(x, y)) rgb = mixed(rgb, kBandColour);
      put(px, i, shaded(rgb, hillshade(view, x, y, fx.span)));
      break;
    }
    case Layer::before:
      // Passing Layer::world on ends the recursion after one step.
      if (view.before) render_pixel(*view.before, Layer::world, fx, fy, px, i);
      break;
    case Layer::painted:
      if (view.painted) put(px, i, view.painted_colour(x, y));
      break;
    case Layer::altitude:
      put(px, i, ramp_colour(altitude_ramp(), view.altitude(x, y)));
      break;
    case Layer::items:
      if (const double d = item_density(view, fx, fy); d > 0)
        put(px, i, ramp_colour(item_ramp(), d), 220);
      break;
    case Layer::diff:
      // A footprint can carry several kinds of change; the first match wins, tile over altitude
      // over items.
      if (const std::uint8_t f = diff_flags(view, fx, fy); f & WorldDiff::kTile)
        put(px, i, kDiffTileColour);
      else if (f & WorldDiff::kAltitude)
        put(px, i, kDiffAltitudeColour);
      else if (f & WorldDiff::kItems)
        put(px, i, kDiffItemsColour);
      break;
  }
}

}  // namespace

std::optional<Layer> layer_named(std::string_view name) {
  // The index becomes the enum value, so the names must keep the order of Layer.
  for (std::size_t i = 0; i < kLayerNames.size(); ++i)
    if (kLayerNames[i] == name) return static_cast<Layer>(i);
  return std::nullopt;
}

bool tile_exists(const TileKey& key) {
  // The zoom is tested before it serves as a shift count.
  if (key.zoom < kMinZoom || key.zoom > kMaxZoom || key.x < 0 || key.y < 0) return false;
  // The map's size in pixels at this zoom, and so its tiles.
  const std::int64_t width =
      key.zoom >= 0 ? static_cast<std::int64_t>(map_width()) << key.zoom : map_width() >> -key.zoom;
  const std::int64_t height = key.zoom >= 0 ? static_cast<std::int64_t>(map_height()) << key.zoom
                                            : map_height() >> -key.zoom;
  // Rounds up so that a partly filled last tile counts: 192 pixels give (192 + 255) / 256, one
  // tile.
  return key.x < (width + kTileSize - 1) / kTileSize &&
         key.y < (height + kTileSize - 1) / kTileSize;
}

TileRange tiles_showing(const Rect& cells, int zoom) {
  TileRange range{zoom, 0, 0, 0, 0};
  if (cells.min_x >= cells.max_x || cells.min_y >= cells.max_y) return range;
  // The cells a pixel's hillshade reaches past the change, then the pixels
  // those cells fall in, then their tiles.
  const int reach = zoom >= 0 ? 1 : 1 << -zoom;
  auto tiles = [&](int min, int max, int size, int& first, int& end) {
    // Clamping after widening keeps the range on the map. At zoom 0 the single cell 255 becomes
    // 254 up to 257, exclusive; the last pixel is 256, so tiles 0 and 1 are both returned.
    min = std::max(min - reach, 0);
    max = std::min(max + reach, size);
    const std::int64_t p0 = zoom >= 0 ? std::int64_t{min} << zoom : min >> -zoom;
    const std::int64_t p1 =
        zoom >= 0 ? std::int64_t{max} << zoom : ((max - 1) >> -zoom) + 1;  // the last pixel touched
    first = static_cast<int>(p0 / kTileSize);
    end = static_cast<int>((p1 - 1) / kTileSize + 1);
  };
  tiles(cells.min_x, cells.max_x, map_width(), range.min_x, range.max_x);
  tiles(cells.min_y, cells.max_y, map_height(), range.min_y, range.max_y);
  return range;
}

Pixels render_highlight(const ViewWorld& view, const TileKey& key,
                        const std::vector<std::uint32_t>& colours) {
  Pixels px(std::size_t{kTileSize} * kTileSize * 4, 0);
  const bool painted = key.layer == Layer::painted && view.painted;
  for (int column = 0; column < kTileSize; ++column) {
    const Footprint fx = footprint(key.zoom, key.x * kTileSize, column);
    if (fx.first >= map_width()) break;
    for (int row = 0; row < kTileSize; ++row) {
      const Footprint fy = footprint(key.zoom, key.y * kTileSize, row);
      if (fy.first >= map_height()) break;
      const std::uint32_t c =
          painted ? view.painted_colour(fx.first, fy.first) : view.colour(fx.first, fy.first);
      // A linear search per pixel, so the cost grows with the list; an empty list dims the whole
      // map.
      if (std::find(colours.begin(), colours.end(), c) == colours.end())
        put(px, row * kTileSize + column, 0x000000, 170);
    }
  }
  return px;
}

Pixels render_tile(const ViewWorld& view, const TileKey& key) {
  Pixels px(std::size_t{kTileSize} * kTileSize * 4, 0);
  // Column by column, as the grids keep their cells.
  for (int column = 0; column < kTileSize; ++column) {
    const Footprint fx = footprint(key.zoom, key.x * kTileSize, column);
    // Footprints advance with the column, so the first one past the edge ends the loop.
    if (fx.first >= map_width()) break;
    for (int row = 0; row < kTileSize; ++row) {
      const Footprint fy = footprint(key.zoom, key.y * kTileSize, row);
      if (fy.first >= map_height()) break;
      render_pixel(view, key.layer, fx, fy, px, row * kTileSize + column);
    }
  }
  return px;
}

const std::vector<RampStop>& altitude_ramp() {
  // Most land lies low: the ramp changes fastest there.
  static const std::vector<RampStop> ramp = {
      {-128, 0x08306B}, {-10, 0x2171B5}, {-1, 0x9ECAE1}, {0, 0x00683A},  {8, 0x31A354},
      {20, 0xADDD8E},   {35, 0xF7E08B},  {60, 0xD08A3A}, {90, 0x8C510A}, {127, 0xFFFFFF}};
  return ramp;
}

const std::vector<RampStop>& item_ramp() {
  static const std::vector<RampStop> ramp = {
      {0, 0xFFFFB2}, {1, 0xFECC5C}, {2, 0xFD8D3C}, {4, 0xBD0026}};
  return ramp;
}

// Needs a non-empty ramp; values beyond either end take the end's colour.
std::uint32_t ramp_colour(const std::vector<RampStop>& ramp, double value) {
  if (value <= ramp.front().value) return ramp.front().colour;
  for (std::size_t i = 1; i < ramp.size(); ++i) {
    if (value > ramp[i].value) continue;
    // Density 3 on the item ramp lies halfway between the stops 2 and 4, so red goes from 253 to
    // 221 and the result is 0xDD4731.
    const double t = (value - ramp[i - 1].value) / (ramp[i].value - ramp[i - 1].value);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const double a = (ramp[i - 1].colour >> shift) & 0xFF, b = (ramp[i].colour >> shift) & 0xFF;
      out |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
  }
  return ramp.back().colour;
}

double hillshade(const ViewWorld& view, int x, int y, int step) {
  auto z = [&](int cx, int cy) {
    return view.altitude(std::clamp(cx, 0, map_width() - 1), std::clamp(cy, 0, map_height() - 1));
  };
  // Rising toward the south-east: the slope faces the north-west light. The
  // rise along x and along y, each over three rows of neighbours.
  const int s = step;
  // The middle row counts double. Past the map's edge the clamp repeats the border cell.
  const int gx = z(x + s, y - s) + 2 * z(x + s, y) + z(x + s, y + s) - z(x - s, y - s) -
                 2 * z(x - s, y) - z(x - s, y + s);
  const int gy = z(x - s, y + s) + 2 * z(x, y + s) + z(x + s, y + s) - z(x - s, y - s) -
                 2 * z(x, y - s) - z(x + s, y - s);
  const double rise = (gx + gy) / 4.0;
  // The light stays between 0.45 and 1.6. Ground rising by 1 per step along x alone gives gx 8,
  // rise 2 and a light of about 1.08.
  return 1.0 + (rise >= 0 ? 0.6 : 0.55) * std::tanh(0.07 * rise);
}

}  // namespace terravel::viewer
