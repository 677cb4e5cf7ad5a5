// Full-map runs of the first compile stages: bitmap loading, coast marking and
// colour conversion over 6144 x 4096 cells painted with blobs of a handful of
// colours.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/bmp.h"
#include "core/world.h"
#include "scripts/colour_tables.h"
#include "scripts/texture_groups.h"
#include "stages/bitmaps.h"
#include "stages/coast_marking.h"
#include "stages/colour_conversion.h"

namespace {

using namespace terravel;

// The painted map holds no colours but these, and tables() makes one area entry from each, so a
// colour added here gets its entry without further change.
constexpr std::uint32_t kColours[] = {0x0000A0, 0x00C000, 0x808080, 0xC0C000,
                                      0x006000, 0x604020, 0xFFFFFF, 0x00A0A0};

// Blobs of 40 x 40 to 200 x 200 cells of varying colour.
std::uint32_t colour_at(int x, int y) {
  // Integer division keeps cell constant over blocks of 97 x 61, and the shift and xor mix its
  // bits before the modulo. At x = 97, y = 61 cell is 202, 202 ^ 25 is 211, and 211 % 8 picks
  // entry 3, 0xC0C000.
  const std::uint32_t cell = static_cast<std::uint32_t>((x / 97) * 131 + (y / 61) * 71);
  return kColours[(cell ^ (cell >> 3)) % std::size(kColours)];
}

void paint(World& world) {
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y)
      world.karte.at(x, y) = static_cast<std::int32_t>(colour_at(x, y));
}

ColourTables tables() {
  ColourTables t;
  for (std::size_t i = 0; i < std::size(kColours); ++i)
    t.area.push_back({kColours[i], static_cast<std::int32_t>(i + 1), 0, 6});
  // Only 0x0000A0 and 0x00C000 are also in kColours; paint() never produces the other two.
  t.coast = {
      {0x0000A0, 1, -5, -5}, {0x0000FF, 2, -3, -1}, {0x00C000, 3, 0, 4}, {0xF0E080, 4, 0, 2}};
  return t;
}

TextureGroups groups() {
  TextureGroups g;
  for (int id = 1; id <= 40; ++id) {
    TextureGroup group;
    group.id = id;
    // Counts run from 1 to 5. Group 3 gets four tiles, 0x300 to 0x303, and the factor 0x100 keeps
    // the tiles of different groups apart.
    group.count = 1 + id % 5;
    for (int i = 0; i < group.count; ++i) group.tiles[static_cast<std::size_t>(i)] = 0x100 * id + i;
    g.groups.push_back(group);
  }
  return g;
}

void BM_ConvertColours(benchmark::State& state) {
  auto world = std::make_unique<World>();
  // Painted once, outside the timed loop, so later iterations work on the world the previous one
  // left.
  paint(*world);
  const ColourTables t = tables();
  const TextureGroups g = groups();
  for (auto _ : state) {
    convert_colours(*world, t, g);
    benchmark::DoNotOptimize(world->tile.data());
  }
}
BENCHMARK(BM_ConvertColours)->Unit(benchmark::kMillisecond);

// The same with local draws; the second thread takes half the columns in both.
void BM_ConvertColoursLocal(benchmark::State& state) {
  auto world = std::make_unique<World>();
  paint(*world);
  // Seeded once before the loop, not for each iteration.
  random_seed(world->rng, 7, DrawMode::local);
  const ColourTables t = tables();
  const TextureGroups g = groups();
  for (auto _ : state) {
    convert_colours(*world, t, g);
    benchmark::DoNotOptimize(world->tile.data());
  }
}
BENCHMARK(BM_ConvertColoursLocal)->Unit(benchmark::kMillisecond);

void BM_MarkCoasts(benchmark::State& state) {
  auto world = std::make_unique<World>();
  const ColourTables t = tables();
  for (auto _ : state) {
    // The clock stands still while the colours are restored, so each timed pass starts from the
    // same painted map.
    state.PauseTiming();
    paint(*world);
    clear_working_rectangle(*world);
    paint(*world);
    state.ResumeTiming();
    mark_coasts(*world, t);
  }
}
BENCHMARK(BM_MarkCoasts)->Unit(benchmark::kMillisecond);

void BM_LoadBitmaps(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "terravel-bench-bitmaps";
  std::filesystem::create_directories(dir);
  {
    // A row takes 6144 * 3 = 18432 bytes, already a multiple of four, so no padding is needed.
    std::string data(54 + std::size_t{kMapWidth} * 3 * kMapHeight, '\0');
    const auto header = common::encode_bmp_header(common::bmp24_header(kMapWidth, kMapHeight));
    std::copy(std::begin(header), std::end(header), data.begin());
    std::size_t at = 54;
    // A positive height in the header means rows are stored bottom-up, so the last row goes first.
    for (int y = kMapHeight - 1; y >= 0; --y)
      for (int x = 0; x < kMapWidth; ++x) {
        const std::uint32_t c = colour_at(x, y);
        // BMP stores blue, green, red: 0x604020 becomes the bytes 20 40 60.
        data[at++] = static_cast<char>(c);
        data[at++] = static_cast<char>(c >> 8);
        data[at++] = static_cast<char>(c >> 16);
      }
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // loading starts.
    std::ofstream(dir / "karte.bmp", std::ios::binary) << data;
    std::ofstream(dir / "mapz.bmp", std::ios::binary) << data;
  }
  auto world = std::make_unique<World>();
  for (auto _ : state) load_bitmaps(*world, dir);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadBitmaps)->Unit(benchmark::kMillisecond);

}  // namespace
