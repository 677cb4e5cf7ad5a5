// One tile of terravel view's map, rendered and encoded as the server does
// when the cache does not hold it, per layer and zoom (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <future>
#include <memory>

#include "app/viewer/png.h"
#include "app/viewer/render.h"
#include "app/viewer/view_world.h"

namespace {

using namespace terravel;
using namespace terravel::viewer;

// A whole map of varied ground: colours in bands, rolling altitudes, an item
// on every fifth cell, a change on every seventh.
std::shared_ptr<ViewWorld> varied_world() {
  auto view = std::make_shared<ViewWorld>();
  view->compiled = std::make_unique<World>();
  view->painted = std::make_unique<World>();
  view->diff = WorldDiff{};
  view->diff->cell_flags.assign(static_cast<std::size_t>(kMapWidth) * kMapHeight, 0);
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) {
      view->compiled->tile.at(x, y) = static_cast<std::uint16_t>((x / 64 + y / 64) & 0x3FF);
      view->compiled->z.set(x, y, ((x / 16 + y / 32) % 60 + (x ^ y) % 3) & 0xFF);
      view->compiled->karte.at(x, y) = 0x204000 + ((x / 64) * 0x010203 & 0x3F3F3F);
      view->painted->karte.at(x, y) = (x * 131 + y * 17) & 0xFFFFFF;
      if ((x + y) % 7 == 0)
        view->diff->cell_flags[std::size_t(x) * kMapHeight + std::size_t(y)] = 1;
    }
  view->items.block_first.assign(
      static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()) + 1, 0);
  for (std::size_t b = 0;
       b < static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y()); ++b) {
    const int bx = static_cast<int>(b / static_cast<std::size_t>(blocks_y())),
              by = static_cast<int>(b % static_cast<std::size_t>(blocks_y()));
    for (int i = 0; i < 64; i += 5)
      view->items.items.push_back({bx * 8 + i % 8, by * 8 + i / 8, {0x0E00, 5, 0}});
    view->items.block_first[b + 1] = static_cast<std::uint32_t>(view->items.items.size());
  }
  view->has_painted = view->has_items = view->has_diff = true;
  std::promise<void> done;
  done.set_value();
  view->rest = done.get_future().share();
  count_items(*view);
  summarise_diff(*view);
  return view;
}

void BM_Tile(benchmark::State& state) {
  static const std::shared_ptr<ViewWorld> view = varied_world();
  const Layer layer = static_cast<Layer>(state.range(0));
  const int zoom = static_cast<int>(state.range(1));
  int i = 0;
  for (auto _ : state) {
    // A new tile each time, as the cache would not hold it.
    const TileKey key{layer, zoom, i % 3, (i / 3) % 2};
    ++i;
    benchmark::DoNotOptimize(encode_png(render_tile(*view, key), kTileSize, kTileSize));
  }
  state.SetLabel(std::string(kLayerNames[static_cast<std::size_t>(layer)]) + " zoom " +
                 std::to_string(zoom));
}
BENCHMARK(BM_Tile)->ArgsProduct({{0, 1, 2, 3, 4}, {-5, -3, 0, 3}})->Unit(benchmark::kMillisecond);

}  // namespace
