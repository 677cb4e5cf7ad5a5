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
#include <sstream>
#include <string>
#include <vector>

#include "app/world/jobs.h"
#include "core/parallel.h"
#include "core/random.h"
#include "scripts/coast_rules.h"
#include "scripts/item_table.h"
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

// Paints the pixels of the box [x0, x1] x [y0, y1] for which `inside(x, y)` holds into a
// 24-bit bitmap.
template <typename Inside>
void paint_pixels(const fs::path& bmp, int x0, int y0, int x1, int y1, std::uint32_t colour,
                  Inside inside) {
  std::vector<std::uint8_t> b = read_bytes(bmp);
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
  };
  const std::size_t offset = u32(10), width = u32(18), height = u32(22);
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y) {
      if (!inside(x, y)) continue;
      const std::size_t at = offset + (height - 1 - static_cast<std::size_t>(y)) * stride +
                             static_cast<std::size_t>(x) * 3;
      for (int i = 0; i < 3; ++i) b[at + static_cast<std::size_t>(i)] = (colour >> (8 * i)) & 0xFF;
    }
  std::ofstream(bmp, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Paints a disc of `radius` pixels around (cx, cy) into a 24-bit bitmap.
void paint_disc(const fs::path& bmp, int cx, int cy, int radius, std::uint32_t colour) {
  paint_pixels(bmp, cx - radius, cy - radius, cx + radius, cy + radius, colour, [&](int x, int y) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  });
}

// A lake: its colour in karte.bmp, water level (grey 128) in mapz.bmp.
void paint_lake(const fs::path& world, int cx, int cy, int radius) {
  paint_disc(world / "bmp/karte.bmp", cx, cy, radius, 0x3C78C8);
  paint_disc(world / "bmp/mapz.bmp", cx, cy, radius, 0x808080);
}

// How far from a painted pixel a compile may change a cell: coast marking reads
// 2 cells around, the mountains' rings 12 more, the cell sweep 1 more. Items
// go further: coast items lie 1 cell down and right of their cell, or up and
// left by a negative mode; scattered items lie at their parts' offsets and
// stand on the mean altitude of 2 x 2 cells.
struct Reach {
  int cells = 2 + 12 + 1;
  int items = 0;
};

Reach reach_of(const fs::path& world) {
  Reach r;
  int shift = 1;
  for (const CoastRule& rule : read_coast_rules(world / "scripts"))
    shift = std::max(shift, -rule.mode);
  int offset = 0;
  for (const ItemBlock& block : read_item_table(world / "scripts"))
    for (const ItemChoice& choice : block.choices)
      for (const ItemPart& part : choice.parts)
        offset = std::max({offset, std::abs(part.dx), std::abs(part.dy)});
  r.items = r.cells + std::max(shift, offset + 1);
  return r;
}

// diff's changed area (MINX MINY MAXX MAXY) between two compiled worlds; empty when the
// worlds are the same.
std::vector<int> changed_area(const fs::path& before, const fs::path& after) {
  const auto r = testing::run_terravel_with_args(
      before.parent_path(), {"diff", before.filename().string(), after.filename().string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::string key = "Changed area (MINX MINY MAXX MAXY):";
  const auto at = r.out.find(key);
  if (at == std::string::npos) return {};
  std::istringstream in(r.out.substr(at + key.size()));
  std::vector<int> area(4);
  for (int& v : area) in >> v;
  return area;
}

// Compiles the world in `dir` in this process (statics files, the altitude bitmap): the
// painted part of a small world, or the whole map.
void compile(const fs::path& dir, std::uint32_t seed, DrawMode draws, bool two_threads,
             bool whole_map = false, StaticsMode statics = StaticsMode::files) {
  CompileAnswers a;
  a.seed = seed;
  a.draws = draws;
  a.statics = statics;
  a.bitmap = BitmapMode::altitude;
  a.item_factor = [] { return 1000; };
  a.custom_rect = !whole_map;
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
std::map<std::string, std::vector<std::uint8_t>> outputs(const fs::path& dir,
                                                         std::vector<const char*> names = {
                                                             "world.map", "statics.idx",
                                                             "statics.dat", "bmp/mapz_xxl.bmp"}) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const char* name : names) {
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
  paint_world(tmp / "painted");
  for (const Run& r : runs) {
    fs::copy(tmp / "painted", tmp / r.name, fs::copy_options::recursive);
    compile(tmp / r.name, r.seed, r.draws, r.two_threads);
    worlds[r.name] = outputs(tmp / r.name);
  }
  EXPECT_TRUE(worlds["two"] == worlds["one"]);
  EXPECT_NE(worlds["two"]["world.map"], worlds["other-seed"]["world.map"]);
  EXPECT_NE(worlds["two"]["statics.dat"], worlds["other-seed"]["statics.dat"]);
  EXPECT_NE(worlds["two"]["world.map"], worlds["sequential"]["world.map"]);
}

// Two threads split a local compile's columns at the middle of the working rectangle
// (column 256 here). A desert stripe across it gets, besides the example's items, one item
// on every cell whose parts land 3 cells either side, so cells near the middle get items
// from cells on both sides of it, in an order one thread fixes.
TEST(LocalDraws, ItemsAcrossTheSplitColumnKeepTheirOrderOnTwoThreads) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  paint_world(tmp / "plain");
  paint_pixels(tmp / "plain/bmp/karte.bmp", 240, 20, 272, 230, 0xDCB868,
               [](int, int) { return true; });
  fs::copy(tmp / "plain", tmp / "one", fs::copy_options::recursive);
  std::ofstream(tmp / "one/scripts/items.txt", std::ios::app)
      << "\n/ a pair of markers either side of every desert cell\nDCB868\n"
         "1000 0F70 0 0 -3 0 0F71 4 0 3 0\n";
  fs::copy(tmp / "one", tmp / "two", fs::copy_options::recursive);
  compile(tmp / "plain", 5, DrawMode::local, true);
  compile(tmp / "one", 5, DrawMode::local, false);
  compile(tmp / "two", 5, DrawMode::local, true);
  const auto one = outputs(tmp / "one"), two = outputs(tmp / "two");
  EXPECT_TRUE(one == two);
  EXPECT_GT(one.at("statics.dat").size(), read_bytes(tmp / "plain/statics.dat").size());
}

// The cell sweep takes its columns on two threads in turn, each a few rows behind the one
// before. A world made to find a column that runs ahead: stripes one cell wide of meadow and
// forest, whose levelling means read the altitudes of the cells left, right, above and below
// (horizontal, vertical and checkered stripes, all on offset-0 altitudes, so every cell levels);
// shallow sea on beach with a coast rule that puts its items 6 cells up and left, the farthest
// the example's tables reach; and items whose parts land either side of the split columns of
// the item stage (256 with local draws, 292 with sequential ones). One thread and two must
// write the same files in every statics mode and both draw modes.
TEST(LocalDraws, TheSweepOnTwoThreadsWritesWhatOneThreadWrites) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  const fs::path painted = tmp / "painted";
  paint_world(painted);
  const fs::path karte = painted / "bmp/karte.bmp", mapz = painted / "bmp/mapz.bmp";
  constexpr std::uint32_t kMeadow = 0x48A038, kForest = 0x1F6B2A;
  const auto stripes = [&](int x0, int x1, auto forest) {
    paint_pixels(karte, x0, 10, x1, 245, kMeadow, [](int, int) { return true; });
    paint_pixels(karte, x0, 10, x1, 245, kForest, forest);
    paint_pixels(mapz, x0, 10, x1, 245, 0x808080, [](int, int) { return true; });
  };
  stripes(20, 120, [](int x, int) { return x % 2 == 0; });
  stripes(130, 230, [](int, int y) { return y % 2 == 0; });
  stripes(300, 400, [](int x, int y) { return (x + y) % 2 == 0; });
  paint_pixels(karte, 226, 96, 286, 166, 0xEEDCA0, [](int, int) { return true; });
  paint_pixels(karte, 230, 100, 282, 162, 0x2A5CA8, [](int x, int y) { return (x * y) % 7 != 0; });
  paint_pixels(karte, 240, 180, 300, 240, 0xDCB868, [](int, int) { return true; });
  std::ofstream(painted / "scripts/ite_tex_coast.txt", std::ios::app)
      << "Shallow sea against the beach, its items up and left\n"
         "Layout: as above\n2A5CA8 0\n0F60,0F61 0F62 0F63 0F64\n0F65 0F66 0F67 0F68\n"
         "0F69 0F6A 0F6B 0F6C\nEEDCA0\n-6\n0500 0501 0502 0503\n0504 0505 0506 0507\n"
         "0508 0509 050A 050B\n----\n";
  std::ofstream(painted / "scripts/items.txt", std::ios::app)
      << "\n/ a pair of markers either side of every desert cell\nDCB868\n"
         "1000 0F70 0 0 -3 0 0F71 4 0 3 0\n";

  struct Mode {
    StaticsMode statics;
    std::vector<const char*> files;
  };
  const Mode modes[] = {
      {StaticsMode::files, {"world.map", "statics.idx", "statics.dat", "bmp/mapz_xxl.bmp"}},
      {StaticsMode::script, {"world.map", "statics.wsc", "bmp/mapz_xxl.bmp"}},
      {StaticsMode::items_only, {"statics.idx", "statics.dat", "bmp/mapz_xxl.bmp"}},
  };
  for (const DrawMode draws : {DrawMode::local, DrawMode::sequential})
    for (const Mode& m : modes) {
      const std::string name = std::string(draws == DrawMode::local ? "local" : "sequential") +
                               std::to_string(static_cast<int>(m.statics));
      SCOPED_TRACE(name);
      std::map<std::string, std::vector<std::uint8_t>> written[2];
      for (const bool two : {false, true}) {
        const fs::path dir = tmp / (name + (two ? "b" : "a"));
        fs::copy(painted, dir, fs::copy_options::recursive);
        compile(dir, 9, draws, two, false, m.statics);
        written[two] = outputs(dir, m.files);
      }
      for (const char* file : m.files) EXPECT_TRUE(written[0][file] == written[1][file]) << file;
    }
}

// Paints a lake into one of two copies of a world, compiles both with the same seed, and
// checks that diff finds every change within the lake's reach. With sequential draws (on
// the small world only) the changes run on to the end of the painted world, as every draw
// after the lake moves: the check can fail.
void expect_lake_within_reach(const fs::path& before, const fs::path& after, int cx, int cy,
                              int radius, bool whole_map) {
  paint_lake(after, cx, cy, radius);
  const Reach reach = reach_of(before);
  std::vector<DrawMode> modes{DrawMode::local};
  if (!whole_map) modes.push_back(DrawMode::sequential);
  for (const DrawMode mode : modes) {
    SCOPED_TRACE(mode == DrawMode::local ? "local" : "sequential");
    compile(before, 11, mode, true, whole_map);
    compile(after, 11, mode, true, whole_map);
    const std::vector<int> area = changed_area(before, after);
    ASSERT_EQ(area.size(), 4u) << "the lake changed nothing";
    const int far = std::max({cx - area[0], cy - area[1], area[2] - 1 - cx, area[3] - 1 - cy});
    if (mode == DrawMode::local)
      EXPECT_LE(far, radius + reach.items);
    else
      EXPECT_GT(far, radius + reach.items);
  }
}

TEST(LocalDraws, APaintedLakeChangesOnlyCellsWithinItsReach) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  paint_world(tmp / "before");
  fs::copy(tmp / "before", tmp / "after", fs::copy_options::recursive);
  expect_lake_within_reach(tmp / "before", tmp / "after", 300, 120, 9, false);
}

// The full-size example world with a lake of about 11,000 cells.
TEST(LocalDraws, ALakeInTheFullSizeExampleWorldStaysWithinItsReach) {
  if (!fs::exists(testing::worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir tmp;
  testing::copy_example_world(tmp / "before");
  ASSERT_EQ(testing::run_worldgen("'" + (tmp / "before").string() + "'"), 0);
  fs::copy(tmp / "before", tmp / "after", fs::copy_options::recursive);
  expect_lake_within_reach(tmp / "before", tmp / "after", 2300, 1800, 60, true);
}

}  // namespace
}  // namespace terravel
