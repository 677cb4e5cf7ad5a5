// Full-map costs of the mountain stage, the cliff stage over every cell and
// the altitude merge.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/world.h"
#include "stages/altitude_merge.h"
#include "stages/cliffs.h"
#include "stages/mountains.h"

namespace terravel {
namespace {

constexpr std::int32_t kMeadow = 0x00AA00;
constexpr std::int32_t kGranite = 0x808080;
constexpr std::int32_t kBasalt = 0x404040;
constexpr std::int32_t kCliff = 0xC0C0C0;

// Meadow with square mountains of two colours, 96 cells wide, on every other
// tile of a 128-cell chequer, and cliff lines between them.
void paint(World& w) {
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) {
      const int cx = x % 128, cy = y % 128;
      std::int32_t c = kMeadow;
      if (cx < 96 && cy < 96 && ((x / 128 + y / 128) % 2 == 0))
        c = (x / 128) % 3 ? kGranite : kBasalt;
      else if (cx == 110 || cy == 110)
        c = kCliff;
      w.karte.at(x, y) = c;
      // Gives small offsets from -3 to 3 that change from cell to cell.
      w.mapz.at(x, y) = static_cast<std::int8_t>((x + y) % 7 - 3);
    }
}

MountainTable mountains() {
  MountainTable t(6);
  for (int i = 0; i < 6; ++i) {
    t[static_cast<std::size_t>(i)].colour = 0x101010 * static_cast<std::uint32_t>(i + 1);
    t[static_cast<std::size_t>(i)].group = i + 1;
  }
  // Only records 3 and 5 carry colours that paint() uses; the others are entries the map never
  // matches. Their groups stay 4 and 6 from the loop above.
  t[3].colour = kBasalt;
  t[3].ignore_mapz = 1;
  t[5].colour = kGranite;
  t[5].top_colour = 0xF0F0F0;
  t[5].top_group = 9;
  for (auto& rec : t)
    for (int r = 0; r < kMountainRings; ++r) {
      const auto ring = static_cast<std::size_t>(r);
      // Rings leave gaps between them: ring 0 spans 10 to 20, ring 1 spans 26 to 36.
      rec.ring_min[ring] = 10 + 16 * r;
      rec.ring_max[ring] = rec.ring_min[ring] + 10;
    }
  return t;
}

TextureGroups groups() {
  TextureGroups g;
  // Ids 1 to 40 include every group the mountain table names, 1 to 6 and 9.
  for (int id = 1; id <= 40; ++id)
    g.groups.push_back({id, 3, {0x200 + id, 0x300 + id, 0x400 + id}});
  return g;
}

void BM_RaiseMountains(benchmark::State& state) {
  auto w = std::make_unique<World>();
  const MountainTable table = mountains();
  const TextureGroups g = groups();
  random_seed(w->rng, 1);
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the colours and offsets before each run, outside the timed part, so that no round
    // starts from colours left by the one before.
    paint(*w);
    state.ResumeTiming();
    raise_mountains(*w, table, g);
  }
}
BENCHMARK(BM_RaiseMountains)->Unit(benchmark::kMillisecond)->Iterations(2);

// Calls the stage for all 25165824 cells, whatever their colour. Cliff lines take 255 of the 16384
// cells in a chequer tile, about 1.6 percent, so the time is mostly that of cells without the
// cliff colour.
void BM_PlaceCliffsEveryCell(benchmark::State& state) {
  auto w = std::make_unique<World>();
  paint(*w);
  CliffTable table;
  table.cliff_colour = kCliff;
  table.cliff_tile_1 = 1, table.cliff_tile_2 = 2, table.cliff_tile_3 = 3;
  table.groups[0].push_back({{kMeadow, kGranite}, {kMeadow}, 0x10, 0x11, 0});
  table.groups[1].push_back({{kMeadow}, {kMeadow, kBasalt}, 0x20, 0x21, 0x22});
  for (auto _ : state)
    for (int x = 0; x < kMapWidth; ++x)
      for (int y = 0; y < kMapHeight; ++y) place_cliffs(*w, table, x, y);
}
BENCHMARK(BM_PlaceCliffsEveryCell)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MergeAltitude(benchmark::State& state) {
  auto w = std::make_unique<World>();
  paint(*w);
  const MountainTable table = mountains();
  // The map is not repainted between rounds; the second merge works on the world the first one
  // left.
  for (auto _ : state) merge_altitude(*w, table);
}
BENCHMARK(BM_MergeAltitude)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace terravel
