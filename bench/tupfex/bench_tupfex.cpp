// Cleaning a full-size world map (6144 x 4096) in memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "common/pixel_cleaner.h"

namespace {

constexpr int kWidth = 6144;
constexpr int kHeight = 4096;
constexpr std::uint32_t kTerrain[] = {0x0000A0, 0x208020, 0x606060, 0xC0B080, 0x105010, 0xFFFFFF};

std::uint32_t NextRandom(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Terrain painted in broad wavy bands and patches, with a stray dot in roughly every
// thousandth pixel and a few one-pixel lines, the way a hand-painted map looks.
const common::PixelBuffer& PaintedMap() {
  static const common::PixelBuffer map = [] {
    common::PixelBuffer image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double wave = 120 * std::sin(y / 90.0) + 60 * std::sin(x / 37.0 + y / 53.0);
        const int band = static_cast<int>((x + wave) / 700 + (y + 80 * std::sin(x / 70.0)) / 900);
        image.at(x, y) = kTerrain[(band % 6 + 6) % 6];
      }
    }
    std::uint32_t state = 12345;
    for (int i = 0; i < kWidth * kHeight / 1000; ++i) {
      const int x = static_cast<int>(NextRandom(state) % kWidth);
      const int y = static_cast<int>(NextRandom(state) % kHeight);
      image.at(x, y) = kTerrain[NextRandom(state) % 6];
    }
    for (int i = 0; i < 40; ++i) {
      const int x0 = static_cast<int>(NextRandom(state) % kWidth);
      const int y0 = static_cast<int>(NextRandom(state) % kHeight);
      for (int t = 0; t < 500; ++t) {
        image.at((x0 + t) % kWidth, (y0 + t / 3) % kHeight) = kTerrain[i % 6];
      }
    }
    return image;
  }();
  return map;
}

// The worst case: four colours at random, so that nearly every pixel is repainted.
const common::PixelBuffer& Noise() {
  static const common::PixelBuffer noise = [] {
    common::PixelBuffer image(kWidth, kHeight);
    std::uint32_t state = 777;
    for (std::uint32_t& pixel : image.pixels) pixel = kTerrain[NextRandom(state) % 4];
    return image;
  }();
  return noise;
}

void Clean(benchmark::State& state, const common::PixelBuffer& original) {
  std::int64_t repainted = 0;
  int reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    common::PixelBuffer image = original;
    state.ResumeTiming();
    repainted = common::clean_pixels(image, [&](int, std::uint32_t) { ++reports; });
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.counters["repainted"] = static_cast<double>(repainted);
  state.counters["pixels/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kHeight, benchmark::Counter::kIsRate);
}

void BM_CleanPaintedMap(benchmark::State& state) { Clean(state, PaintedMap()); }
void BM_CleanNoise(benchmark::State& state) { Clean(state, Noise()); }

// The painted map as a bottom-up 24-bit BMP file.
const std::vector<std::uint8_t>& PaintedMapBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    const common::PixelBuffer& map = PaintedMap();
    const std::uint32_t stride = kWidth * 3;
    std::vector<std::uint8_t> out(54 + static_cast<std::size_t>(stride) * kHeight);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = out.data() + 54 + static_cast<std::size_t>(kHeight - 1 - y) * stride;
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(map.at(x, y));
        row[3 * x + 1] = static_cast<std::uint8_t>(map.at(x, y) >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(map.at(x, y) >> 16);
      }
    }
    return out;
  }();
  return bytes;
}

// Decoding a 24-bit file into colours and encoding it back: what a run did besides the
// disk and the cleaning before it cleaned files where they lie.
void BM_BitmapRoundTrip24(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = PaintedMapBytes();
  for (auto _ : state) {
    const tupfex::BitmapFile file = tupfex::BitmapFile::FromBytes(bytes, "map.bmp");
    benchmark::DoNotOptimize(file.ToBytes().data());
  }
}

// A run's work on a 24-bit file besides writing it: reading it in, cleaning it in strips
// straight from its bytes and repainting in them.
void BM_CleanFileInPlace24(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("bench-tupfex-" + std::to_string(::getpid()));
  {
    const std::vector<std::uint8_t>& bytes = PaintedMapBytes();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::int64_t repainted = 0;
  for (auto _ : state) {
    tupfex::InPlaceBitmap bitmap(path);
    repainted = common::clean_columns(bitmap).count;
  }
  std::filesystem::remove(path);
  state.counters["repainted"] = static_cast<double>(repainted);
}

}  // namespace

BENCHMARK(BM_CleanPaintedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapRoundTrip24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanFileInPlace24)->Unit(benchmark::kMillisecond);
