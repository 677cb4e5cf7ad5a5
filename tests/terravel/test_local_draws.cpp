// Local draws: every draw a pure function of the seed, the stage, the cell and the draw's
// number there, taking the values a sequential draw of the same range takes, each equally
// often. A local world is the same on one thread and two, and a painted edit changes only
// cells near it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "core/parallel.h"
#include "core/random.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(LocalDraws, TakeTheValuesOfSequentialDrawsEachEquallyOften) {
  struct Case {
    std::int32_t a, b;
    std::int32_t lo, hi;  // the values both modes may give
    int draws;            // per call
  };
  const Case cases[] = {
      {5, 5, 5, 5, 0},     {6, 5, 6, 6, 0},         {kMin, kMax, kMin, kMin, 0},
      {0, 1, 0, 1, 1},     {1, 6, 1, 6, 1},         {120, 125, 120, 125, 1},
      {-3, 2, -3, 2, 1},   {10, 5, 10, 13, 1},  // b < a - 1: from a upward
      {0, -100, 0, 98, 1}, {0, 99999, 0, 32767, 1}, {100, -2147483000, 100, 32867, 1},
  };
  constexpr int kCalls = 24000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
    const bool small = std::int64_t{c.hi} - c.lo < 16;
    for (const DrawMode mode : {DrawMode::sequential, DrawMode::local}) {
      Random rng;
      random_seed(rng, 31, mode);
      std::map<std::int32_t, int> seen;
      for (int i = 0; i < kCalls; ++i) {
        if (i % 3 == 0) random_at(rng, DrawStage::items, i, 7);  // sequential ignores it
        const std::int32_t v = random_between(rng, c.a, c.b);
        ASSERT_GE(v, c.lo);
        ASSERT_LE(v, c.hi);
        ++seen[v];
      }
      EXPECT_EQ(rng.draws, std::uint64_t{kCalls} * static_cast<std::uint64_t>(c.draws));
      if (!small) {
        EXPECT_GT(seen.size(), std::min<std::size_t>(static_cast<std::size_t>(c.hi - c.lo), 1000));
        continue;
      }
      const double expected = double{kCalls} / (c.hi - c.lo + 1);
      EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.hi - c.lo + 1));
      for (const auto& [value, count] : seen)
        EXPECT_LT(std::abs(count - expected), 5 * std::sqrt(expected)) << value;
    }
  }
}

// The first draws at a cell, positioned afresh.
std::vector<std::int32_t> draws_at(Random& rng, DrawStage stage, int x, int y) {
  random_at(rng, stage, x, y);
  std::vector<std::int32_t> v;
  for (int i = 0; i < 4; ++i) v.push_back(random_between(rng, 0, 30000));
  v.push_back(random_draw(rng));
  return v;
}

TEST(LocalDraws, DependOnlyOnSeedStageCellAndNumber) {
  Random rng;
  random_seed(rng, 1234, DrawMode::local);
  const auto first = draws_at(rng, DrawStage::coast, 300, 40);
  EXPECT_NE(first[0], first[1]);

  // Other draws before, at other cells and in other amounts, change nothing.
  Random other;
  random_seed(other, 1234, DrawMode::local);
  for (int i = 0; i < 50; ++i) draws_at(other, DrawStage::items, i, 40);
  random_at(other, DrawStage::coast, 300, 40);
  random_between(other, 0, 9);
  EXPECT_EQ(draws_at(other, DrawStage::coast, 300, 40), first);
  EXPECT_EQ(draws_at(rng, DrawStage::coast, 300, 40), first);

  struct Change {
    std::uint32_t seed;
    DrawStage stage;
    int x, y;
  };
  for (const Change& c :
       {Change{1235, DrawStage::coast, 300, 40}, Change{1234, DrawStage::texture, 300, 40},
        Change{1234, DrawStage::coast, 301, 40}, Change{1234, DrawStage::coast, 300, 41},
        Change{1234, DrawStage::coast, 40, 300}}) {
    random_seed(other, c.seed, DrawMode::local);
    EXPECT_NE(draws_at(other, c.stage, c.x, c.y), first)
        << c.seed << " " << static_cast<int>(c.stage) << " " << c.x << "," << c.y;
  }
}

// --- Whole worlds -------------------------------------------------------------

constexpr int kWorldWidth = 512, kWorldHeight = 256;

// The example world's tables with small painted bitmaps.
void paint_world(const fs::path& dir) {
  fs::create_directories(dir);
  testing::copy_example_world(dir);
  ASSERT_EQ(testing::run_worldgen("--size " + std::to_string(kWorldWidth) + " " +
                                  std::to_string(kWorldHeight) + " '" + dir.string() + "'"),
            0);
}

// Paints a square of `side` pixels at (x0, y0) of a 24-bit bitmap with the colour of
// pixel (from_x, from_y).
void paint_square(const fs::path& bmp, int x0, int y0, int side, int from_x, int from_y) {
  std::vector<std::uint8_t> b = read_bytes(bmp);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
  };
  const std::size_t offset = u32(10), width = u32(18), height = u32(22);
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  auto pixel = [&](int x, int y) {
    return offset + (height - 1 - static_cast<std::size_t>(y)) * stride +
           static_cast<std::size_t>(x) * 3;
  };
  const std::size_t from = pixel(from_x, from_y);
  for (int x = x0; x < x0 + side; ++x)
    for (int y = y0; y < y0 + side; ++y)
      std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(from), 3,
                  b.begin() + static_cast<std::ptrdiff_t>(pixel(x, y)));
  std::ofstream(bmp, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Compiles the painted part of the world in `dir` in this process (statics files, the
// altitude bitmap).
void compile(const fs::path& dir, std::uint32_t seed, DrawMode draws, bool two_threads) {
  CompileAnswers a;
  a.seed = seed;
  a.draws = draws;
  a.statics = StaticsMode::files;
  a.bitmap = BitmapMode::altitude;
  a.item_factor = [] { return 1000; };
  a.custom_rect = true;
  a.rect = Rect{0, 0, kWorldWidth, kWorldHeight};
  testing::ScopedCwd cwd(dir);
  auto world = testing::make_world();
  allow_second_thread(two_threads);
  ::testing::internal::CaptureStdout();
  run_compile_job(*world, a);
  ::testing::internal::GetCapturedStdout();
  allow_second_thread(true);
}

// The outputs of a compiled world, by name.
std::map<std::string, std::vector<std::uint8_t>> outputs(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const char* name : {"world.map", "statics.idx", "statics.dat", "bmp/mapz_xxl.bmp"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
    files[name] = read_bytes(dir / name);
  }
  return files;
}

TEST(LocalDraws, SameSeedSameWorldOnOneThreadOrTwo) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  struct Run {
    const char* name;
    std::uint32_t seed;
    DrawMode draws;
    bool two_threads;
  };
  const Run runs[] = {{"two", 5, DrawMode::local, true},
                      {"one", 5, DrawMode::local, false},
                      {"other-seed", 6, DrawMode::local, true},
                      {"sequential", 5, DrawMode::sequential, true}};
  std::map<std::string, std::map<std::string, std::vector<std::uint8_t>>> worlds;
  for (const Run& r : runs) {
    paint_world(tmp / r.name);
    compile(tmp / r.name, r.seed, r.draws, r.two_threads);
    worlds[r.name] = outputs(tmp / r.name);
  }
  EXPECT_TRUE(worlds["two"] == worlds["one"]);
  EXPECT_NE(worlds["two"]["world.map"], worlds["other-seed"]["world.map"]);
  EXPECT_NE(worlds["two"]["statics.dat"], worlds["other-seed"]["statics.dat"]);
  EXPECT_NE(worlds["two"]["world.map"], worlds["sequential"]["world.map"]);
}

// The cells whose map record differs, as their largest distance from (x, y) along either
// axis; -1 when none does.
int farthest_change(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x,
                    int y) {
  int farthest = -1;
  for (int cx = 0; cx < kMapWidth; ++cx)
    for (int cy = 0; cy < kMapHeight; ++cy) {
      const std::size_t at = map_record_offset(cx, cy);
      if (std::equal(a.begin() + static_cast<std::ptrdiff_t>(at),
                     a.begin() + static_cast<std::ptrdiff_t>(at + 3),
                     b.begin() + static_cast<std::ptrdiff_t>(at)))
        continue;
      farthest = std::max(farthest, std::max(std::abs(cx - x), std::abs(cy - y)));
    }
  return farthest;
}

TEST(LocalDraws, APaintedEditChangesOnlyCellsNearIt) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  // A 6 x 6 square painted with the colour found 40 pixels to its left.
  constexpr int kX = 300, kY = 120, kSide = 6;
  for (const DrawMode mode : {DrawMode::local, DrawMode::sequential}) {
    SCOPED_TRACE(mode == DrawMode::local ? "local" : "sequential");
    const fs::path before = tmp / "before", after = tmp / "after";
    paint_world(before);
    paint_world(after);
    paint_square(after / "bmp/karte.bmp", kX, kY, kSide, kX - 40, kY);
    compile(before, 11, mode, true);
    compile(after, 11, mode, true);
    const int farthest =
        farthest_change(read_bytes(before / "world.map"), read_bytes(after / "world.map"), kX, kY);
    EXPECT_GE(farthest, 0) << "the edit changed nothing";
    if (mode == DrawMode::local)
      EXPECT_LE(farthest, kSide + 16);
    else
      EXPECT_GT(farthest, 100);  // the draws after the edit all moved
    fs::remove_all(before);
    fs::remove_all(after);
  }
}

}  // namespace
}  // namespace terravel
