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

}  // namespace
}  // namespace terravel
