// terravel watch: compiles a world once when it has no state, rebuilds it after a save only
// when the writer has finished, reports a broken table and goes on, and leaves no temporary
// file when interrupted (by a signal: POSIX only).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs.h"
#include "app/world_state.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::read_bytes;
using testing::read_text;
using testing::TempDir;

void make_world_folder(const fs::path& to) {
  testing::copy_example_world(to);
  ASSERT_EQ(testing::run_worldgen("--size 128 128 '" + to.string() + "'"), 0);
}

std::string state_of(const fs::path& world) {
  std::error_code ec;
  return fs::exists(world / kWorldStateFile, ec) ? read_text(world / kWorldStateFile) : "";
}

// Waits (up to a minute) until the world's state differs from `old` and the
// extracted bitmap was written anew, and a little for the watch's line.
bool rebuilt(const fs::path& world, const std::string& old) {
  const auto written = [&] {
    std::error_code ec;
    return fs::last_write_time(world / "bmp/karte_xxl.bmp", ec);
  };
  const auto extracted = written();
  for (int i = 0; i < 600; ++i) {
    const std::string now = state_of(world);
    if (!now.empty() && now != old && written() != extracted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Flips the low bit of the blue of the bitmap's first pixels: another picture of the same size.
void touch_bitmap(const fs::path& file, int pixels) {
  std::vector<std::uint8_t> bytes = read_bytes(file);
  for (int i = 0; i < pixels; ++i) bytes[54 + 3 * static_cast<std::size_t>(i)] ^= 1;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(Watch, OnceCompilesAWorldWithoutStateThenOnlyWhatChanged) {
  TempDir dir;
  make_world_folder(dir.path());
  auto once = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"watch", "--once"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::run_terravel_with_args(dir.path(), args);
  };
  testing::RunResult r = once({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rebuilt: no .terravel-made yet"), std::string::npos) << r.out;
  EXPECT_NE(state_of(dir.path()).find("draws local"), std::string::npos);
  const auto extracted = read_bytes(dir / "bmp/karte_xxl.bmp");
  const auto map = read_bytes(dir / "world.map");

  r = once({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" unchanged: "), std::string::npos) << r.out;
  EXPECT_EQ(read_bytes(dir / "world.map"), map);

  // An edited altitude: rebuilt, and with --no-extract the colour bitmap is left alone.
  touch_bitmap(dir / "bmp/mapz.bmp", 5);
  fs::remove(dir / "bmp/karte_xxl.bmp");
  r = once({"--no-extract"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rebuilt: changed bmp/mapz.bmp (1 block)"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "bmp/karte_xxl.bmp"));
  EXPECT_FALSE(extracted.empty());
}

TEST(Watch, RebuildsAfterSavesGoesOnAfterABrokenTableAndEndsCleanly) {
  TempDir dir;
  const fs::path world = dir / "world";
  make_world_folder(world);
  testing::RunningTerravel watch(world, "", "3", {"watch"});
  EXPECT_TRUE(rebuilt(world, ""));
  std::string state = state_of(world);

  // The bitmap saved in two steps: the watch waits for the second.
  {
    const std::vector<std::uint8_t> bytes = read_bytes(world / "bmp/karte.bmp");
    std::vector<std::uint8_t> edited = bytes;  // the first rows from the middle of the picture
    std::copy_n(bytes.begin() + 54 + 384 * 64, 600, edited.begin() + 54);
    EXPECT_NE(edited, bytes);
    std::ofstream out(world / "bmp/karte.bmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(edited.data()), 1000);
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out.write(reinterpret_cast<const char*>(edited.data()) + 1000,
              static_cast<std::streamsize>(edited.size() - 1000));
  }
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // A table that cannot be read, then a fixed (and edited) one.
  const std::string table = read_text(world / "scripts/color_area.txt");
  fs::rename(world / "scripts/color_area.txt", dir / "color_area.txt");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string edited_table = table + "\n";
  std::ofstream(world / "scripts/color_area.txt", std::ios::binary) << edited_table;
  EXPECT_TRUE(rebuilt(world, state));

  // One more save, interrupted while it is compiled or soon after.
  touch_bitmap(world / "bmp/mapz.bmp", 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  ::kill(watch.pid(), SIGINT);
  const testing::RunResult r = watch.finish();
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  SCOPED_TRACE("standard output:\n" + r.out + "standard error:\n" + r.err);

  EXPECT_NE(r.out.find("rebuilt: changed bmp/karte.bmp"), std::string::npos);
  EXPECT_NE(r.out.find("rebuilt: changed scripts/color_area.txt; a table changed"),
            std::string::npos);
  EXPECT_NE(r.err.find("scripts/color_area.txt"), std::string::npos);
  EXPECT_NE(r.err.find("watching on"), std::string::npos);
  EXPECT_EQ(r.err.find("bmp/karte.bmp:"), std::string::npos);  // never half read
  EXPECT_EQ(folder_entries(world),
            (std::vector<std::string>{".terravel-made", "addfiles", "bmp", "config.dat", "scripts",
                                      "statics.dat", "statics.idx", "world.map"}));
  EXPECT_EQ(folder_entries(world / "bmp"),
            (std::vector<std::string>{"karte.bmp", "karte_xxl.bmp", "mapz.bmp"}));
}

}  // namespace
}  // namespace terravel
