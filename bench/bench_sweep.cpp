// The combined cell sweep over the whole map, on a painted world of large
// areas with borders between them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/world.h"
#include "stages/cell_sweep.h"

namespace terravel {
namespace {

constexpr std::int32_t kWater = 0x0000FF, kGrass = 0x00FF00, kForest = 0x008000, kSand = 0xFFFF00,
                       kRock = 0x808080;

std::array<Slot, 12> slots(std::int32_t base, bool with_second) {
  std::array<Slot, 12> s{};
  for (int i = 0; i < 12; ++i)
    s[static_cast<std::size_t>(i)] = {base + i, with_second ? base + 0x100 + i : 0};
  return s;
}

// Areas of terrain on water: a pattern of 37 x 23 cells whose borders wobble,
// so that borders of every shape occur.
void paint(World& world) {
  for (int x = 0; x < kMapWidth; ++x) {
    std::int32_t* col = world.karte.column(x);
    for (int y = 0; y < kMapHeight; ++y) {
      const int wx = x + (y / 3) % 5, wy = y + (x / 4) % 3;
      const int v = ((wx / 37) * 7 + (wy / 23) * 13) % 10;
      col[y] = v < 3 ? kWater : v < 6 ? kGrass : v < 8 ? kForest : v < 9 ? kSand : kRock;
      world.z.set(x, y, v);
    }
  }
  // Colour conversion has written these before the sweep runs.
  std::memset(world.tile.data(), 0, Grid<std::int32_t>::cells() * sizeof(std::int32_t));
  std::memset(world.mapz.data(), 0, Grid<std::int8_t>::cells());
  for (int x = 0; x < grid_width(); ++x) world.mark.clear(x, 0, grid_height());
}

struct Setup {
  ColourTables colours;
  CoastRules coast;
  TextureSmoothRules textures;
  ItemsSmoothRules items;
  CliffTable cliffs;

  Setup() {
    colours.coast = {{static_cast<std::uint32_t>(kSand), 0, -2, 2},
                     {static_cast<std::uint32_t>(kGrass), 0, 0, 3}};
    CoastRule c;
    c.own_colour = kGrass;
    c.other_colours = {kWater};
    c.mode = 1;
    c.tile_slots = slots(0x100, true);
    c.item_slots = slots(0x1000, false);
    coast.push_back(c);
    TextureSmoothRule t;
    t.own_colours = {kSand, kRock};
    t.other_colours = {0};
    t.mode = 2;
    t.tile_slots = slots(0x300, true);
    textures.push_back(t);
    ItemsSmoothRule i;
    i.own_colours = {kForest};
    i.item_slots = slots(0x2000, true);
    items.push_back(i);
    cliffs.cliff_colour = 0x123456;
  }
};

void BM_CellSweep(benchmark::State& state) {
  const Setup s;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    paint(*world);
    random_seed(world->rng, 1);
    state.ResumeTiming();
    run_cell_sweep(*world, s.colours, s.coast, s.textures, s.items, s.cliffs);
    benchmark::DoNotOptimize(world->rng.state);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMapWidth * kMapHeight);
}
BENCHMARK(BM_CellSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

// No rule names any colour of the map: the cost of the sweep itself.
void BM_CellSweepNoRules(benchmark::State& state) {
  const Setup s;
  const CoastRules coast;
  const TextureSmoothRules textures;
  const ItemsSmoothRules items;
  auto world = std::make_unique<World>();
  paint(*world);
  for (auto _ : state) run_cell_sweep(*world, s.colours, coast, textures, items, s.cliffs);
  state.SetItemsProcessed(state.iterations() * kMapWidth * kMapHeight);
}
BENCHMARK(BM_CellSweepNoRules)->Unit(benchmark::kMillisecond)->Iterations(3);

// Coast and texture rules without items: the border stages without the cost
// of making millions of item lists.
void BM_CellSweepNoItems(benchmark::State& state) {
  Setup s;
  s.items.clear();
  s.coast[0].item_slots = {};
  auto world = std::make_unique<World>();
  paint(*world);
  for (auto _ : state) {
    state.PauseTiming();
    for (int x = 0; x < grid_width(); ++x) world->mark.clear(x, 0, grid_height());
    state.ResumeTiming();
    run_cell_sweep(*world, s.colours, s.coast, s.textures, s.items, s.cliffs);
  }
  state.SetItemsProcessed(state.iterations() * kMapWidth * kMapHeight);
}
BENCHMARK(BM_CellSweepNoItems)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace terravel
