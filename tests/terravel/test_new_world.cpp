// terravel new: a world of one's own, made from the example tables and compiled once with the
// settings it writes; a folder that holds anything is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/compile/world_state.h"
#include "app/world/world_settings.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::read_text;
using testing::TempDir;

// Whether every pixel of a 24-bit bitmap of the map's size is `rgb`.
bool all_pixels(const fs::path& file, std::uint32_t rgb) {
  const std::vector<std::uint8_t> bytes = read_bytes(file);
  if (bytes.size() != 54u + 6144u * 4096u * 3u) return false;
  for (std::size_t at = 54; at < bytes.size(); at += 3)
    if (bytes[at] != (rgb & 0xFF) || bytes[at + 1] != ((rgb >> 8) & 0xFF) ||
        bytes[at + 2] != (rgb >> 16))
      return false;
  return true;
}

TEST(NewWorld, WritesTheExampleTablesBlankCanvasesAndSettingsAndCompilesOnce) {
  TempDir dir;
  const fs::path world = dir / "mine";
  testing::RunResult r = testing::run_terravel_with_args(dir.path(), {"new", "mine"}, "", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cd mine && terravel watch"), std::string::npos) << r.out;

  TempDir example;
  testing::copy_example_world(example.path());
  for (const auto& e : fs::directory_iterator(example / "scripts"))
    EXPECT_EQ(read_text(world / "scripts" / e.path().filename()), read_text(e.path()))
        << e.path().filename();
  EXPECT_EQ(read_text(world / "config.dat"), read_text(example / "config.dat"));
  EXPECT_TRUE(all_pixels(world / "bmp/karte.bmp", 0x14306E));
  EXPECT_TRUE(all_pixels(world / "bmp/mapz.bmp", 0x808080));

  std::string error;
  std::vector<std::string> warnings;
  const std::optional<WorldSettings> settings =
      parse_settings(read_text(world / kWorldSettingsFile), "", error, warnings);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->draws, DrawMode::local);
  EXPECT_EQ(settings->factor, 1000);
  EXPECT_EQ(settings->statics, 1);
  EXPECT_EQ(settings->altitude_bitmap, true);
  ASSERT_TRUE(settings->seed);

  // Compiled with those settings, and no patch of the example's add-file.
  const std::optional<WorldState> state = read_state(world / kWorldStateFile, error);
  ASSERT_TRUE(state) << error;
  EXPECT_TRUE(state->local_draws);
  EXPECT_EQ(state->seed, *settings->seed);
  EXPECT_EQ(state->factor, 1000);
  EXPECT_TRUE(state->altitude_bitmap);
  EXPECT_TRUE(state->patches.empty());
  for (const char* f : {"world.map", "statics.idx", "statics.dat", "bmp/mapz_xxl.bmp"})
    EXPECT_TRUE(fs::exists(world / f)) << f;
  EXPECT_NE(read_text(world / "palette.gpl").find(" 20  48 110\t"), std::string::npos);

  // Every colour painted is named, and the world is as the watch would compile it.
  r = testing::run_terravel_with_args(world, {"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = testing::run_terravel_with_args(world, {"watch", "--once", "--no-extract"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" unchanged: "), std::string::npos) << r.out;

  // A folder that holds anything is left alone.
  for (const char* taken : {"mine", "mine/config.dat"}) {
    r = testing::run_terravel_with_args(dir.path(), {"new", taken});
    EXPECT_EQ(r.status, 2) << taken;
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace terravel
