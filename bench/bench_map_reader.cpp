// Full-map costs of the extraction: reading the map file, mending coasts, and
// reading plus writing the colour bitmap as the colour job does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/world.h"
#include "extract/map_reader.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"

namespace terravel {
namespace {

const std::filesystem::path& bench_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / "terravel-bench-map-reader";
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(
          std::filesystem::temp_directory_path() / "terravel-bench-map-reader", ec);
    });
    return d;
  }();
  return dir;
}

// A full map file of varied tiles and altitudes, written once.
const std::filesystem::path& map_file() {
  static const std::filesystem::path file = [] {
    auto w = std::make_unique<World>();
    for (int x = 0; x < kMapWidth; ++x)
      for (int y = 0; y < kMapHeight; ++y) {
        w->tile.at(x, y) = static_cast<std::uint16_t>((x * 7 + y * 13) % 5000);
        w->z.set(x, y, (x + y) % 200 - 100);
      }
    auto path = bench_dir() / "bench.map";
    write_map_file(*w, path);
    return path;
  }();
  return file;
}

// Tiles 0..99 undecided, the rest coloured in bands; two coast colours.
ColourTokens tokens() {
  ColourTokens t;
  reset_colour_tokens(t);
  for (int id = 100; id < kTokenCount; ++id)
    t.token_table[static_cast<std::size_t>(id)] = id % 3 == 0 ? 0x0000C0 : 0x00A000 + id;
  t.coast_colours[0] = 0x0000C0;
  t.coast_colours[1] = 0x80FFFF;
  return t;
}

// Sends the progress lines to /dev/null while it lives.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

void BM_ReadMapFile(benchmark::State& state) {
  const auto& path = map_file();
  auto w = std::make_unique<World>();
  const ColourTokens t = tokens();
  for (auto _ : state) {
    QuietStdout quiet;
    read_map_file(*w, t, path);
    benchmark::DoNotOptimize(w->karte.at(100, 100));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(map_file_bytes()));
}
BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond);

void BM_CompensateCoasts(benchmark::State& state) {
  auto w = std::make_unique<World>();
  const ColourTokens t = tokens();
  {
    QuietStdout quiet;
    read_map_file(*w, t, map_file());
  }
  for (auto _ : state) {
    state.PauseTiming();
    Grid<std::int32_t> saved;
    std::copy(w->karte.data(), w->karte.data() + Grid<std::int32_t>::cells(), saved.data());
    state.ResumeTiming();
    {
      QuietStdout quiet;
      compensate_coasts(*w, t);
    }
    state.PauseTiming();
    std::copy(saved.data(), saved.data() + Grid<std::int32_t>::cells(), w->karte.data());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompensateCoasts)->Unit(benchmark::kMillisecond);

// The I/O of a colour job: the map file in, the colour bitmap out.
void BM_MapFileToColourBitmap(benchmark::State& state) {
  auto w = std::make_unique<World>();
  const ColourTokens t = tokens();
  const auto out = bench_dir() / "karte_xxl.bmp";
  for (auto _ : state) {
    QuietStdout quiet;
    read_map_file(*w, t, map_file());
    write_bitmap(*w, out, kBitmapColour);
  }
}
BENCHMARK(BM_MapFileToColourBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace terravel
