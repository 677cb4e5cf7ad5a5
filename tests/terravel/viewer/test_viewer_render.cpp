#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "app/viewer/png.h"
#include "app/viewer/render.h"
#include "viewer_fixture.h"

namespace terravel::viewer {
namespace {

using testing::kGround;
using testing::kPaintedGround;
using testing::SmallView;

// The colour is packed as 0xRRGGBB, to compare directly with the constants. Alpha stays apart,
// since for transparent pixels it is the one value checked.
struct Rgba {
  std::uint32_t rgb;
  int alpha;
};

Rgba pixel(const Pixels& px, int x, int y) {
  // Rows follow one another from the top, four bytes a pixel: pixel (8, 0) starts at byte 32 and
  // pixel (0, 1) at byte 1024.
  const std::size_t i = (static_cast<std::size_t>(y) * kTileSize + static_cast<std::size_t>(x)) * 4;
  return {static_cast<std::uint32_t>(px[i] << 16 | px[i + 1] << 8 | px[i + 2]), px[i + 3]};
}

// x and y number the tile, not a cell; left out, they give the tile at the map's north-west
// corner.
Pixels tile(const SmallView& world, Layer layer, int zoom, int x = 0, int y = 0) {
  return render_tile(*world.view, {layer, zoom, x, y});
}

TEST(ViewerTiles, ExistOnlyInTheZoomRangeAndOverTheMap) {
  // At zoom 0 the map is 6144 / 256 = 24 by 4096 / 256 = 16 tiles. Zoom 3 has eight times as many
  // each way, 192 by 128, and zoom -1 half, 12 by 8; the last tile is one less in each direction.
  struct Case {
    int zoom, x, y;
    bool exists;
  } cases[] = {
      {-5, 0, 0, true},  // the whole map in one tile
      {-5, 1, 0, false},    {-6, 0, 0, false}, {4, 0, 0, false},
      {0, 23, 15, true},  // the last tile at one pixel a cell
      {0, 24, 0, false},    {0, 0, 16, false}, {3, 191, 127, true},
      {3, 192, 127, false}, {0, -1, 0, false}, {-1, 11, 7, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tile_exists({Layer::world, c.zoom, c.x, c.y}), c.exists)
        << "zoom " << c.zoom << " tile " << c.x << ", " << c.y;
}

TEST(ViewerTiles, PixelsMapToCellsAtEveryScale) {
  SmallView world;
  world.set_cell(1, 0, 0x0200, 0, 0xFF0000);           // zoom 3: pixels 8..15 of row 0..7
  world.set_cell(6144 - 1, 4096 - 1, 0, 0, 0x00FF00);  // the last cell
  const Pixels near = tile(world, Layer::world, 3);
  // Pixel (7, 7) is the last of cell (0, 0) and (16, 0) the first of cell (2, 0): the ground on
  // either side pins down both edges of the red cell.
  EXPECT_EQ(pixel(near, 7, 7).rgb, kGround);
  EXPECT_EQ(pixel(near, 8, 0).rgb, 0xFF0000u);
  EXPECT_EQ(pixel(near, 15, 7).rgb, 0xFF0000u);
  EXPECT_EQ(pixel(near, 16, 0).rgb, kGround);
  // Tile (23, 15) starts at cell (5888, 3840), so its pixel (255, 255) is cell (6143, 4095).
  const Pixels last = tile(world, Layer::world, 0, 23, 15);
  EXPECT_EQ(pixel(last, 255, 255).rgb, 0x00FF00u);
  // Zoom -5: 32 cells a pixel; the map ends at pixel 192 x 128, transparent past it.
  const Pixels whole = tile(world, Layer::world, -5);
  EXPECT_EQ(pixel(whole, 191, 127).alpha, 255);
  EXPECT_EQ(pixel(whole, 192, 0).alpha, 0);
  EXPECT_EQ(pixel(whole, 0, 128).alpha, 0);
}

TEST(ViewerTiles, HillshadeLightsSlopesFacingNorthWest) {
  SmallView world;
  // A ramp rising to the east from x = 100: flat ground west of it keeps its colour.
  for (int x = 100; x < 140; ++x)
    for (int y = 0; y < 40; ++y) world.set_cell(x, y, 0x0100, (x - 100) * 2, kGround);
  // A ramp falling to the east from x = 200 (facing away from the light).
  for (int x = 200; x < 240; ++x)
    for (int y = 0; y < 40; ++y) world.set_cell(x, y, 0x0100, 80 - (x - 200) * 2, kGround);
  for (int x = 240; x < 256; ++x)
    for (int y = 0; y < 40; ++y) world.set_cell(x, y, 0x0100, 0, kGround);
  // A mountain's top: rough heights, one cell high and the next low, light
  // evenly; a wall of 100 stays within the light's bounds.
  for (int x = 300; x < 340; ++x)
    for (int y = 0; y < 40; ++y) world.set_cell(x, y, 0x0100, (x + y) % 2 ? 110 : 96, kGround);
  for (int x = 400; x < 440; ++x)
    for (int y = 0; y < 40; ++y) world.set_cell(x, y, 0x0100, x < 420 ? 0 : 100, kGround);
  EXPECT_DOUBLE_EQ(hillshade(*world.view, 50, 20, 1), 1.0);
  EXPECT_GT(hillshade(*world.view, 120, 20, 1), 1.0);
  EXPECT_LT(hillshade(*world.view, 220, 20, 1), 1.0);
  for (int x = 310; x < 314; ++x) EXPECT_NEAR(hillshade(*world.view, x, 20, 1), 1.0, 0.01) << x;
  EXPECT_LT(hillshade(*world.view, 420, 20, 1), 1.6);
  EXPECT_GT(hillshade(*world.view, 419, 20, 1), 1.5);
  const Pixels px = tile(world, Layer::world, 0);
  EXPECT_EQ(pixel(px, 50, 20).rgb, kGround);
  const std::uint32_t lit = pixel(px, 120, 20).rgb, dark = pixel(px, 220, 20).rgb;
  for (int shift : {0, 8, 16}) {
    EXPECT_GT((lit >> shift) & 0xFF, (kGround >> shift) & 0xFF);
    EXPECT_LT((dark >> shift) & 0xFF, (kGround >> shift) & 0xFF);
  }
}

TEST(ViewerTiles, PaintedAndAltitudeLayers) {
  SmallView world;
  // Written straight into the painted bitmap: the painted layer must take its colour from there
  // and not from the compiled world.
  world.view->painted->karte.at(3, 4) = 0xABCDEF;
  // -128 and 127 are the ends of a signed byte and must meet the first and last colour of the
  // ramp.
  world.set_cell(5, 0, 0x0100, -128, kGround);
  world.set_cell(6, 0, 0x0100, -5, kGround);  // stored as byte 251: read back signed
  world.set_cell(7, 0, 0x0100, 127, kGround);
  const Pixels painted = tile(world, Layer::painted, 0);
  EXPECT_EQ(pixel(painted, 3, 4).rgb, 0xABCDEFu);
  EXPECT_EQ(pixel(painted, 0, 0).rgb, kPaintedGround);
  const Pixels altitude = tile(world, Layer::altitude, 0);
  EXPECT_EQ(pixel(altitude, 0, 0).rgb, ramp_colour(altitude_ramp(), 0));
  EXPECT_EQ(pixel(altitude, 5, 0).rgb, altitude_ramp().front().colour);
  EXPECT_EQ(pixel(altitude, 6, 0).rgb, ramp_colour(altitude_ramp(), -5));
  EXPECT_EQ(pixel(altitude, 7, 0).rgb, altitude_ramp().back().colour);
  // Keeps the check of -5 meaningful: on a ramp with equal colours on both sides of 0, a lost
  // minus sign would not show.
  EXPECT_NE(ramp_colour(altitude_ramp(), -5), ramp_colour(altitude_ramp(), 5));
}

TEST(ViewerTiles, ItemDensityCountsCellsAndWholeBlocks) {
  SmallView world;
  // Cell (10, 10) holds two items and (11, 10) one, so their colours must differ by count.
  world.set_items({{10, 10, {0x0E00, 5, 0}}, {10, 10, {0x0E01, 12, 0}}, {11, 10, {0x0E00, 0, 0}}});
  const Pixels cells = tile(world, Layer::items, 0);
  EXPECT_EQ(pixel(cells, 9, 10).alpha, 0);
  EXPECT_EQ(pixel(cells, 10, 10).rgb, ramp_colour(item_ramp(), 2));
  EXPECT_EQ(pixel(cells, 11, 10).rgb, ramp_colour(item_ramp(), 1));
  EXPECT_GT(pixel(cells, 10, 10).alpha, 0);
  // Zoom -3: a pixel is the block of cells 8..15, holding 3 items on 64 cells.
  const Pixels blocks = tile(world, Layer::items, -3);
  // The value is the mean for one cell, 3 / 64 or about 0.047, not the count of 3, so one ramp
  // serves all zooms.
  EXPECT_EQ(pixel(blocks, 1, 1).rgb, ramp_colour(item_ramp(), 3.0 / 64));
  EXPECT_EQ(pixel(blocks, 0, 0).alpha, 0);
}

TEST(ViewerTiles, CoastBandsHighlightsAndTheOlderWorld) {
  SmallView world;
  world.view->bands.assign(static_cast<std::size_t>(kMapWidth) * kMapHeight, 0);
  world.view->bands[std::size_t{4} * kMapHeight + 2] = 1;
  world.set_cell(5, 2, 0x0100, 0, 0x112233);
  // The World layer shows the band; the mended one the coast's colour.
  EXPECT_NE(pixel(tile(world, Layer::world, 0), 4, 2).rgb, kGround);
  EXPECT_EQ(pixel(tile(world, Layer::mended, 0), 4, 2).rgb, kGround);
  EXPECT_EQ(pixel(tile(world, Layer::world, 0), 3, 2).rgb, kGround);

  // Highlights dim every cell of another colour, by the layer's own colours.
  const Pixels marked = render_highlight(*world.view, {Layer::world, 0, 0, 0}, {0x112233});
  EXPECT_EQ(pixel(marked, 5, 2).alpha, 0);
  EXPECT_GT(pixel(marked, 4, 2).alpha, 0);
  const Pixels painted = render_highlight(*world.view, {Layer::painted, 0, 0, 0}, {kPaintedGround});
  EXPECT_EQ(pixel(painted, 5, 2).alpha, 0);
  EXPECT_EQ(pixel(painted, 200, 200).alpha, 0);

  // The older world, drawn as the World layer draws it; nothing without one.
  EXPECT_EQ(pixel(tile(world, Layer::before, 0), 0, 0).alpha, 0);
  SmallView older;
  older.set_cell(7, 7, 0x0100, 0, 0xA0B0C0);
  older.view->bands = world.view->bands;
  world.view->before = older.view;
  const Pixels before = tile(world, Layer::before, 0);
  EXPECT_EQ(pixel(before, 7, 7).rgb, 0xA0B0C0u);
  EXPECT_EQ(pixel(before, 5, 2).rgb, kGround);
  EXPECT_EQ(pixel(before, 4, 2).rgb, pixel(tile(world, Layer::world, 0), 4, 2).rgb);  // its bands
}

TEST(ViewerTiles, DiffShowsEachKindOfChangeAtEveryScale) {
  SmallView world;
  // The flags are bits and may be set together; a changed tile then hides the changed items.
  world.set_changed(1, 1, WorldDiff::kTile | WorldDiff::kItems);
  world.set_changed(2, 1, WorldDiff::kAltitude);
  world.set_changed(3, 1, WorldDiff::kItems);
  world.set_changed(100, 100, WorldDiff::kAltitude);
  const Pixels cells = tile(world, Layer::diff, 0);
  EXPECT_EQ(pixel(cells, 0, 1).alpha, 0);
  EXPECT_EQ(pixel(cells, 1, 1).rgb, kDiffTileColour);
  EXPECT_EQ(pixel(cells, 2, 1).rgb, kDiffAltitudeColour);
  EXPECT_EQ(pixel(cells, 3, 1).rgb, kDiffItemsColour);
  // Zoom -4: 16 cells a pixel; a single changed cell still shows.
  const Pixels whole = tile(world, Layer::diff, -4);
  // Cells 0 to 15 hold changes of all three kinds in this one pixel, and again the tile's colour
  // wins.
  EXPECT_EQ(pixel(whole, 0, 0).rgb, kDiffTileColour);
  // 100 / 16 = 6, so the lone change falls in pixel (6, 6), which covers cells 96 to 111; the
  // pixel above it ends at row 95.
  EXPECT_EQ(pixel(whole, 6, 6).rgb, kDiffAltitudeColour);
  EXPECT_EQ(pixel(whole, 6, 5).alpha, 0);
}

TEST(ViewerTiles, TheTilesShowingCellsReachAsFarAsTheHillshade) {
  // A range is the zoom, then the first tile and one past the last. A cell's shade depends on its
  // neighbours, so a change at a tile's edge reaches the next tile: cell 256 is the first of tile
  // 1 at zoom 0, yet tile 0 is named too. At the map's end the range stops with the map.
  struct Case {
    Rect cells;
    TileRange want;
  } cases[] = {
      {{5, 5, 6, 6}, {3, 0, 0, 1, 1}},
      {{31, 31, 32, 32}, {3, 0, 0, 2, 2}},  // the cell beside it lies in the next tile
      {{256, 0, 257, 1}, {0, 0, 0, 2, 1}},
      {{100, 100, 101, 101}, {-5, 0, 0, 1, 1}},
      {{511, 0, 512, 1}, {-1, 0, 0, 2, 1}},  // a pixel's width of cells, two at zoom -1
      {{6143, 4095, 6144, 4096}, {3, 191, 127, 192, 128}},
      {{0, 0, 6144, 4096}, {0, 0, 0, 24, 16}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tiles_showing(c.cells, c.want.zoom), c.want)
        << c.cells.min_x << ", " << c.cells.min_y << " at zoom " << c.want.zoom;
  // No width means no cells and so no tiles, even though the height is 2.
  EXPECT_TRUE(tiles_showing(Rect{7, 7, 7, 9}, 0).empty());

  // Every tile whose pixels a changed altitude alters is among them, at
  // every zoom: a cell on the corner of tiles, sampled at every scale.
  SmallView world;
  // Both are multiples of 32, the cells a pixel covers at zoom -5, so the cell is sampled at every
  // zoom. From zoom 0 upwards it is also the first cell of a tile in both directions, where its
  // shade reaches furthest into others.
  const int x = 512, y = 256;
  const Rect changed{x, y, x + 1, y + 1};
  for (int zoom = kMinZoom; zoom <= kMaxZoom; ++zoom) {
    const TileRange range = tiles_showing(changed, zoom);
    std::vector<std::pair<TileKey, Pixels>> around;
    // Takes in a ring of one tile around the range, to catch a change that falls just outside it.
    // The maximum is already one past the last tile, hence <= here and - 1 at the start.
    for (int tx = range.min_x - 1; tx <= range.max_x; ++tx)
      for (int ty = range.min_y - 1; ty <= range.max_y; ++ty)
        if (const TileKey key{Layer::world, zoom, tx, ty}; tile_exists(key))
          around.emplace_back(key, render_tile(*world.view, key));
    world.view->compiled->z.set(x, y, 90);
    int differ = 0;
    for (const auto& [key, before] : around)
      if (render_tile(*world.view, key) != before) {
        ++differ;
        // Checked one way only: the range may name a tile that stays the same, but must not miss
        // one that changes.
        EXPECT_TRUE(range.contains(key)) << "zoom " << zoom << ": " << key.x << ", " << key.y;
      }
    // Without a tile that differs, the loop above would have checked nothing.
    EXPECT_GT(differ, 0) << "zoom " << zoom;
    // Back to level ground, so that the next zoom draws its tiles from the same start.
    world.view->compiled->z.set(x, y, 0);
  }
}

TEST(ViewerPng, DecodesToThePixelsEncoded) {
  Pixels px(static_cast<std::size_t>(3) * 2 * 4);
  // 24 bytes in steps of 11 reach 23 * 11 = 253, so no value wraps or repeats, and swapped
  // channels or rows would show.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 11);
  const std::string file = encode_png(px, 3, 2);
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng's simplified reading needs the struct zeroed and its version set before the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  // Set after the header is read and before the buffer is made: PNG_IMAGE_SIZE depends on the
  // format, four bytes a pixel here.
  image.format = PNG_FORMAT_RGBA;
  Pixels back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, px);
  // 4 x 2 pixels need 32 bytes and px has 24; a size that does not fit must throw instead of
  // reading past the end.
  EXPECT_THROW(encode_png(px, 4, 2), std::invalid_argument);
}

}  // namespace
}  // namespace terravel::viewer
