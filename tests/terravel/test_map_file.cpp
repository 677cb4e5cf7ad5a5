#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <tuple>
#include <vector>

#include "core/errors.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

TEST(MapFile, BlockLayoutValuesAndTheTopClamp) {
  testing::TempDir dir;
  auto w = testing::make_world();
  w->tile.at(0, 0) = 0x2345;
  w->z.set(0, 0, -5);
  w->tile.at(1, 0) = 7;
  w->z.set(1, 0, 125);
  w->tile.at(0, 1) = 9;
  w->z.set(0, 1, 126);
  w->tile.at(13, 21) = 0xABCD;
  w->z.set(13, 21, 200);
  w->z.set(6143, 4095, -130);  // low 8 bits
  random_seed(w->rng, 99);

  write_map_file(*w, dir / "world.map");
  const auto bytes = testing::read_bytes(dir / "world.map");
  ASSERT_EQ(bytes.size(), map_file_bytes());
  EXPECT_EQ(map_file_bytes(), 77070336u);

  // Cell (0,0) is the first record; (1,0) the second; (0,1) the ninth.
  EXPECT_EQ(bytes[4], 0x45);
  EXPECT_EQ(bytes[5], 0x23);
  EXPECT_EQ(bytes[6], 0xFB);
  EXPECT_EQ(bytes[7], 7);
  EXPECT_EQ(bytes[9], 0x7D);
  EXPECT_EQ(map_record_offset(0, 1), 4u + 8 * 3);
  EXPECT_EQ(bytes[map_record_offset(0, 1)], 9);
  // (13,21) lies in block (1,2), number 514, at byte 100744; its record at 100883.
  EXPECT_EQ(map_record_offset(13, 21), 100883u);
  EXPECT_EQ(bytes[100883], 0xCD);
  EXPECT_EQ(bytes[100884], 0xAB);
  EXPECT_EQ(static_cast<std::int8_t>(bytes[map_record_offset(6143, 4095) + 2]), 126);

  // The clamp draws in file order: (0,1) comes before (13,21), and the drawn
  // values are stored back into the grid.
  Random expect;
  random_seed(expect, 99);
  const int first = random_between(expect, 120, 125);
  const int second = random_between(expect, 120, 125);
  EXPECT_EQ(w->z.at(0, 1), first);
  EXPECT_EQ(w->z.at(13, 21), second);
  EXPECT_EQ(bytes[map_record_offset(0, 1) + 2], first);
  EXPECT_EQ(bytes[100885], second);
  EXPECT_EQ(w->rng.draws, 2u);
  EXPECT_EQ(w->z.at(1, 0), 125);

  // Every block header is 0.
  for (std::size_t b = 0; b < map_file_bytes(); b += kMapBlockBytes)
    ASSERT_EQ(bytes[b] | bytes[b + 1] | bytes[b + 2] | bytes[b + 3], 0) << b;
}

TEST(MapFile, CellsOutsideTheWorkingRectangleGetTheFillerTile) {
  testing::TempDir dir;
  auto w = testing::make_world();
  w->rect = Rect{100, 200, 300, 400};
  w->tile.at(100, 200) = 0x0102;
  w->z.set(100, 200, 3);
  w->tile.at(0, 0) = 55;
  w->z.set(300, 200, 200);  // outside: neither written nor clamped
  write_map_file(*w, dir / "world.map");
  const auto bytes = testing::read_bytes(dir / "world.map");
  ASSERT_EQ(bytes.size(), map_file_bytes());
  for (auto [x, y] :
       {std::pair{0, 0}, std::pair{300, 200}, std::pair{99, 250}, std::pair{150, 400}}) {
    const std::size_t o = map_record_offset(x, y);
    EXPECT_EQ(bytes[o], 0x44) << x << "," << y;
    EXPECT_EQ(bytes[o + 1], 0x02);
    EXPECT_EQ(bytes[o + 2], 0);
  }
  const std::size_t o = map_record_offset(100, 200);
  EXPECT_EQ(bytes[o], 0x02);
  EXPECT_EQ(bytes[o + 1], 0x01);
  EXPECT_EQ(bytes[o + 2], 3);
  EXPECT_EQ(w->z.at(300, 200), 200);
  EXPECT_EQ(w->rng.draws, 0u);
}

// The map writer's draws, made ahead of the records, land where the records
// would make them: a naive walk over the rectangle in file order is the
// reference for the scan that passes over columns of blocks without a high
// altitude, and its records for the file the writer then writes from the
// grids. Both grid widths, a rectangle that cuts blocks, both draw modes.
TEST(MapFile, SettlingTheAltitudesAheadDrawsAsTheRecordsWould) {
  set_world_size(WorldSize{320, 272});
  testing::TempDir dir;
  struct Case {
    bool wide;
    Rect rect;
    DrawMode mode;
  };
  for (const Case& c :
       {Case{false, Rect{}, DrawMode::sequential}, Case{true, Rect{}, DrawMode::sequential},
        Case{false, Rect{13, 5, 301, 260}, DrawMode::sequential},
        Case{true, Rect{13, 5, 301, 260}, DrawMode::local}, Case{false, Rect{}, DrawMode::local}}) {
    SCOPED_TRACE(::testing::Message() << "wide " << c.wide << ", x " << c.rect.min_x << ".."
                                      << c.rect.max_x << ", local " << (c.mode == DrawMode::local));
    auto naive = testing::make_world(), settled = testing::make_world();
    for (World* w : {naive.get(), settled.get()}) {
      w->rect = c.rect;
      random_seed(w->rng, 5, c.mode);
      // The rectangle's corners and edges, a lone cell in a column of blocks,
      // the highest that still stays, and cells just outside the rectangle.
      for (auto [x, y, z] :
           {std::tuple{13, 5, 126}, std::tuple{300, 259, 127}, std::tuple{13, 259, 200},
            std::tuple{300, 5, 32767}, std::tuple{0, 0, 130}, std::tuple{12, 100, 150},
            std::tuple{301, 100, 150}, std::tuple{150, 4, 140}, std::tuple{150, 260, 140},
            std::tuple{77, 140, 125}, std::tuple{77, 141, 126}, std::tuple{319, 271, 128}})
        w->z.set(x, y, z);
      if (c.wide) w->z.set(200, 200, 40000);
      ASSERT_EQ(w->z.wide(), c.wide);
      for (int x = 0; x < map_width(); ++x)
        for (int y = 0; y < map_height(); ++y) {
          w->tile.at(x, y) = static_cast<std::uint16_t>(x * 263 + y * 71);
          if (w->z.at(x, y) == 0) w->z.set(x, y, (x * 5 + y) % 240 - 120);
        }
    }
    const Rect& r = naive->rect;
    std::vector<std::uint8_t> records(map_file_bytes());
    for (int bx = 0; bx < blocks_x(); ++bx)
      for (int by = 0; by < blocks_y(); ++by)
        for (int y = 8 * by; y < 8 * by + 8; ++y)
          for (int x = 8 * bx; x < 8 * bx + 8; ++x) {
            std::uint8_t* record = &records[map_record_offset(x, y)];
            if (r.contains(x, y)) {
              encode_map_cell(*naive, x, y, record);
            } else {
              record[0] = kFillerTile & 0xFF;
              record[1] = kFillerTile >> 8;
            }
          }
    settle_map_altitudes(*settled);
    const std::uint64_t draws = settled->rng.draws;
    settle_map_altitudes(*settled);  // nothing is left to draw for
    EXPECT_EQ(settled->rng.draws, draws);
    EXPECT_EQ(settled->rng.draws, naive->rng.draws);
    EXPECT_GE(draws, 5u);
    for (int x = 0; x < grid_width(); ++x)
      for (int y = 0; y < grid_height(); ++y)
        ASSERT_EQ(settled->z.at(x, y), naive->z.at(x, y)) << x << "," << y;
    write_map_file(*settled, dir / "world.map");
    EXPECT_EQ(settled->rng.draws, draws);
    EXPECT_TRUE(testing::read_bytes(dir / "world.map") == records);
    EXPECT_EQ(random_between(settled->rng, 0, 1 << 30), random_between(naive->rng, 0, 1 << 30));
  }
  set_world_size(WorldSize{});
}

TEST(MapFile, AFailedWriteLeavesTheEarlierFileAlone) {
  testing::TempDir dir;
  const auto target = dir.write("world.map", "earlier map");
  // A child process whose files may not grow past 1 MB: the write fails half way.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write fail with
    // an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto w = testing::make_world();
    write_map_file(*w, target);
    ::_exit(had_trouble() ? 3 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The child's trouble flag is set in its own memory, so it reaches the parent only as exit code
  // 3.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(testing::read_text(target), "earlier map");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u) << "the temporary file was left behind";
}

TEST(MapFile, AMissingFolderIsReportedAndWritesNothing) {
  testing::TempDir dir;
  auto w = testing::make_world();
  // The trouble flag outlives a test, so it is cleared here and again at the end.
  reset_trouble();
  ::testing::internal::CaptureStderr();
  write_map_file(*w, dir / "no-such-folder" / "world.map");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(had_trouble());
  EXPECT_NE(err.find("no-such-folder/world.map"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
  reset_trouble();
}

}  // namespace
}  // namespace terravel
