// Full-map costs of item placement and the two statics writers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/world.h"
#include "output/statics_files.h"
#include "output/world_item_script.h"
#include "stages/item_placement.h"

namespace terravel {
namespace {

constexpr std::int32_t kMeadow = 0x00AA00;
constexpr std::int32_t kForest = 0x006600;

// Stripes of meadow and forest, 64 cells wide, over the whole map.
std::unique_ptr<World> painted_world() {
  auto w = std::make_unique<World>();
  // Stripe 0 is meadow and stripe 1 forest: x 70 gives 70 / 64 = 1, which is odd. The 96 stripes
  // split the map evenly.
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) w->karte.at(x, y) = ((x / 64) % 2) ? kForest : kMeadow;
  return w;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Both painted colours have an entry, and the forest also has a choice with an empty item list.
const ItemTable& table() {
  static const ItemTable t = {
      {kMeadow, {{2, {{0x0C9E, 0, 0, 0, 0}}}, {3, {{0x0CA0, 0, 0, 0, 0}}}}},
      {kForest, {{20, {{0x0CE0, 0, 0, 0, 0}, {0x0CE1, 20, 0, 0, -1}}}, {10, {}}}},
  };
  return t;
}

void BM_PlaceItems(benchmark::State& state) {
  auto w = painted_world();
  // Seeded once, so the second round goes on in the random sequence instead of repeating the
  // first.
  random_seed(w->rng, 1);
  for (auto _ : state) {
    state.PauseTiming();
    // Each round starts with an empty store; the node counter below therefore shows the last round
    // alone.
    w->statics = StaticStore();
    state.ResumeTiming();
    place_items(*w, table(), 99);
  }
  state.counters["nodes"] = static_cast<double>(w->statics.node_count());
}
BENCHMARK(BM_PlaceItems)->Unit(benchmark::kMillisecond)->Iterations(2);

std::filesystem::path scratch(const char* name) {
  // The std::string is needed because two plain character pointers cannot be added.
  return std::filesystem::temp_directory_path() / (std::string("terravel-bench-") + name);
}

void BM_WriteStaticsFiles(benchmark::State& state) {
  auto w = painted_world();
  // The writer is handed only the world, so the output paths have to be set in its configuration.
  w->config.statics_index_path = scratch("statics-index").string();
  w->config.statics_data_path = scratch("statics").string();
  for (auto _ : state) {
    state.PauseTiming();
    w->statics = StaticStore();
    // Reseeding together with the empty store starts every placement from the same state, so that
    // the rounds are comparable. All of this stays outside the timed part.
    random_seed(w->rng, 1);
    place_items(*w, table(), 99);
    state.ResumeTiming();
    write_statics_files(*w);
  }
  std::filesystem::remove(w->config.statics_index_path);
  std::filesystem::remove(w->config.statics_data_path);
}
BENCHMARK(BM_WriteStaticsFiles)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteStaticsWsc(benchmark::State& state) {
  auto w = painted_world();
  const auto path = scratch("statics.wsc");
  for (auto _ : state) {
    state.PauseTiming();
    w->statics = StaticStore();
    random_seed(w->rng, 1);
    place_items(*w, table(), 99);
    state.ResumeTiming();
    write_statics_wsc(*w, path);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteStaticsWsc)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace terravel
