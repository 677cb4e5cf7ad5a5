// The two whole-map writers of the compile job: 77 MB of map blocks and a
// 75 MB bitmap gathered from the column-major grids.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/world.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"

namespace {

using namespace terravel;

std::unique_ptr<World> filled_world() {
  auto w = std::make_unique<World>();
  for (int x = 0; x < kMapWidth; ++x)
    for (int y = 0; y < kMapHeight; ++y) {
      w->tile.at(x, y) = (x * 7 + y) & 0x3FF;
      // The low byte of x ^ y less 128 covers the whole range from -128 to 127.
      w->z.set(x, y, ((x ^ y) & 0xFF) - 128);
      w->karte.at(x, y) = (x * 131 + y * 17) & 0xFFFFFF;
    }
  return w;
}

std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void BM_WriteMapFile(benchmark::State& state) {
  auto w = filled_world();
  const auto path = scratch("terravel-bench.map");
  for (auto _ : state) write_map_file(*w, path);
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(map_file_bytes()));
}
BENCHMARK(BM_WriteMapFile)->Unit(benchmark::kMillisecond);

// The map's blocks into /dev/null: the encoding alone.
void BM_EncodeMapFile(benchmark::State& state) {
  auto w = filled_world();
  for (auto _ : state) write_map_file(*w, "/dev/null");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(map_file_bytes()));
}
BENCHMARK(BM_EncodeMapFile)->Unit(benchmark::kMillisecond);

// The bitmap into `path`; into /dev/null it is the gathering of the rows alone.
void write_bitmaps(benchmark::State& state, const std::filesystem::path& path) {
  auto w = filled_world();
  // The writer prints its path line; keep it out of the report.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  for (auto _ : state) write_bitmap(*w, path, static_cast<int>(state.range(0)));
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(null);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bitmap_file_bytes()));
}

void BM_WriteBitmap(benchmark::State& state) {
  const auto path = scratch("terravel-bench.bmp");
  write_bitmaps(state, path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteBitmap)->Arg(kBitmapAltitude)->Arg(kBitmapColour)->Unit(benchmark::kMillisecond);

void BM_GatherBitmap(benchmark::State& state) { write_bitmaps(state, "/dev/null"); }
BENCHMARK(BM_GatherBitmap)->Arg(kBitmapAltitude)->Arg(kBitmapColour)->Unit(benchmark::kMillisecond);

}  // namespace
