// Every output of the example world under a fixed seed, pinned by checksum: the whole map
// compiled with statics files and the altitude bitmap, then both extractions in a fresh process;
// a rectangle compiled the same way with both extractions in the same process (so the later jobs
// find grids the compile has written); and a rectangle compiled into a world-item script. A change
// meant to speed a stage up must leave all of these alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_terravel;
using testing::TempDir;
using testing::worldgen_binary;

constexpr const char* kSeed = "20261215";

// A copy of the example world's tables with worldgen's bitmaps painted in.
void paint_example_world(const fs::path& to) {
  testing::copy_example_world(to);
  ASSERT_EQ(testing::run_worldgen("'" + to.string() + "'"), 0);
}

// 64-bit FNV-1a over eight bytes at a time (little-endian words), then the tail and the length.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t h = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = w << 8 | bytes[i + static_cast<std::size_t>(b)];
    h = (h ^ w) * kPrime;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * kPrime;
  return (h ^ bytes.size()) * kPrime;
}

std::uint64_t checksum(const std::string& text) {
  return checksum(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
  return buf;
}

struct Pinned {
  const char* file;  // below the world folder; "stdout" is the console output
  std::uint64_t sum;
};

// The console output as the Linux build prints it: on Windows, the paths the
// program makes show a backslash, and all else is the same byte for byte.
std::string as_on_linux(std::string out) {
#ifdef _WIN32
  std::replace(out.begin(), out.end(), '\\', '/');
#endif
  return out;
}

void expect_checksums(const fs::path& dir, const std::string& out,
                      const std::vector<Pinned>& pinned) {
  for (const Pinned& p : pinned) {
    const std::uint64_t got = std::strcmp(p.file, "stdout") == 0
                                  ? checksum(as_on_linux(out))
                                  : checksum(read_bytes(dir / p.file));
    EXPECT_EQ(hex(got), hex(p.sum)) << p.file;
  }
}

// Row 1 of the menu: statics mode 1, altitude bitmap, whole map, item factor 1000.
void compile_whole_map(const fs::path& dir) {
  const auto compile = run_terravel(dir, " \r1\n1\n0\n1000\n", kSeed);
  ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
  expect_checksums(dir, compile.out,
                   {
                       {"stdout", 0xfb77208e7a6b2870ULL},
                       {"world.map", 0x06ca046a3f48f058ULL},
                       {"statics.idx", 0xa1c40c692de17013ULL},
                       {"statics.dat", 0x55e55d43bb26be8dULL},
                       {"bmp/mapz_xxl.bmp", 0x9a8e643bbd769543ULL},
                   });
}

// Menu keys: Space ticks the row under the cursor, 224 then 'P' moves down, CR runs.
TEST(OutputChecksums, FullMapWithStaticsThenBothExtractions) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  paint_example_world(dir.path());
  compile_whole_map(dir.path());

  // Rows 2 and 3 in a process of their own.
  const auto extract = run_terravel(dir.path(), "\xe0P \xe0P \r", kSeed);
  ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
  expect_checksums(dir.path(), extract.out,
                   {
                       {"stdout", 0x0c1d23a303e70717ULL},
                       {"bmp/karte_xxl.bmp", 0x3a16e0a5cfeb7b92ULL},
                       {"bmp/mapz_xxl.bmp", 0xdc6f205e58ab336cULL},
                   });
}

TEST(OutputChecksums, RectangleWithStaticsThenBothExtractionsInOneProcess) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  paint_example_world(dir.path());

  // Rows 1 to 3: statics mode 1, altitude bitmap, the rectangle (1500,900)-(3700,2600), item
  // factor 1000; then both extractions.
  const auto r =
      run_terravel(dir.path(), " \xe0P \xe0P \r1\n1\n1\n1500\n900\n3700\n2600\n1000\n", kSeed);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_checksums(dir.path(), r.out,
                   {
                       {"stdout", 0xa70c843598513750ULL},
                       {"world.map", 0xbbe13d56508936c3ULL},
                       {"statics.idx", 0x9734138343998d7fULL},
                       {"statics.dat", 0x514d6b225cbc2dacULL},
                       {"bmp/karte_xxl.bmp", 0x071323afbb21ec17ULL},
                       {"bmp/mapz_xxl.bmp", 0xd03287ecfca6ae27ULL},
                   });
}

TEST(OutputChecksums, RectangleWithWorldItemScript) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  paint_example_world(dir.path());

  // Statics mode 2, no altitude bitmap, the rectangle (400,2200)-(2900,3900), item factor 1000.
  const auto r = run_terravel(dir.path(), " \r2\n0\n1\n400\n2200\n2900\n3900\n1000\n", kSeed);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_checksums(dir.path(), r.out,
                   {
                       {"stdout", 0x83ec92e0b0418aa1ULL},
                       {"world.map", 0xe8e7d16285e565a5ULL},
                       {"statics.wsc", 0x0a7a25d09f7e8c1aULL},
                   });
}

// The work a compile hands to a second thread gives the same files on one.
TEST(OutputChecksums, FullMapOnOneThread) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  paint_example_world(dir.path());
  testing::set_environment("TERRAVEL_THREADS", "1");
  compile_whole_map(dir.path());
  testing::set_environment("TERRAVEL_THREADS", nullptr);
}

// Local draws (`compile --draws local`): another world than the sequential one, pinned the
// same way. The whole example map with statics files and the altitude bitmap, on two threads
// and on one; and a small painted world in each statics mode, where items and coasts meet the
// working rectangle's edges.
void compile_local(const fs::path& dir, const std::vector<std::string>& options,
                   const std::vector<Pinned>& pinned) {
  std::vector<std::string> args{"compile", "--draws", "local", "--factor", "1000"};
  args.insert(args.end(), options.begin(), options.end());
  const auto r = testing::run_terravel_with_args(dir, args, "", kSeed);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_checksums(dir, r.out, pinned);
}

const std::vector<Pinned> kLocalFullMap = {
    {"stdout", 0xcc401d77c9c1d1e8ULL},           {"world.map", 0x0cdf8fbcdd89f2f4ULL},
    {"statics.idx", 0x824d6a27de586cccULL},      {"statics.dat", 0x560d43f2f9784f8eULL},
    {"bmp/mapz_xxl.bmp", 0xf8055e1119a7393bULL},
};

TEST(OutputChecksums, FullMapWithLocalDraws) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  paint_example_world(dir.path());
  compile_local(dir.path(), {"--mapz-bmp"}, kLocalFullMap);
  testing::set_environment("TERRAVEL_THREADS", "1");
  compile_local(dir.path(), {"--mapz-bmp"}, kLocalFullMap);
  testing::set_environment("TERRAVEL_THREADS", nullptr);
}

TEST(OutputChecksums, SmallWorldWithLocalDrawsInEachStaticsMode) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  struct Case {
    const char* mode;
    std::vector<Pinned> pinned;
  };
  const Case cases[] = {
      {"1",
       {{"stdout", 0xf7b7800d106410bdULL},
        {"world.map", 0xccdfd7e24e701fb4ULL},
        {"statics.idx", 0xf2a93e58b3024252ULL},
        {"statics.dat", 0x087d170cf67baa01ULL},
        {"bmp/mapz_xxl.bmp", 0xe3a579bb6b9b3df5ULL}}},
      {"2",
       {{"stdout", 0x8cf42fd99ae6ff8cULL},
        {"world.map", 0xccdfd7e24e701fb4ULL},
        {"statics.wsc", 0x7bffe25a35daa03eULL}}},
      {"3",
       {{"stdout", 0x8e8dc6b740914337ULL},
        {"statics.idx", 0x37b6eb58ef9ebf1cULL},
        {"statics.dat", 0x6e216ef40c250927ULL}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("statics mode ") + c.mode);
    TempDir dir;
    testing::copy_example_world(dir.path());
    ASSERT_EQ(testing::run_worldgen("--size 640 384 '" + dir.path().string() + "'"), 0);
    std::vector<std::string> options{"--statics", c.mode, "--rect", "0", "0", "640", "384"};
    if (std::string(c.mode) == "1") options.push_back("--mapz-bmp");
    compile_local(dir.path(), options, c.pinned);
  }
}

}  // namespace
}  // namespace terravel
