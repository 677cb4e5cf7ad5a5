// terravel watch: compiles a world once when it has no state (or one it cannot go on from),
// rebuilds it after a save only when the writer has finished, whichever way the save reached
// the inputs, reports a broken table and goes on, tries a failed rebuild again, and leaves no
// temporary file when interrupted (by a signal: POSIX only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/compile/world_state.h"
#include "app/world/jobs.h"
#include "app/world/world_settings.h"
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

// What watch meets on its start: each ends in one line and, in a world, a full local compile
// with the settings asked for; a folder that is not a world ends with status 2 and a hint;
// --strict with a broken table leaves every file of the world as it was.
TEST(Watch, NeverRefusesAWorldAndSaysWhatItDid) {
  TempDir dir;
  const fs::path world = dir / "world";
  make_world_folder(world);
  auto once = [&](const fs::path& where, std::vector<std::string> extra) {
    std::vector<std::string> args = {"watch", "--once", "--no-extract"};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::run_terravel_with_args(where, args);
  };
  testing::RunResult r = once(dir.path(), {});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is not a world's folder: it has no config.dat"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("'terravel new DIR'"), std::string::npos) << r.err;

  ASSERT_EQ(testing::run_terravel_with_args(world, {"--quiet", "compile"}).status, 0);
  struct Case {
    std::string settings;  // the settings file ("": none)
    std::vector<std::string> flags;
    const char* said;
    const char* recorded;  // in the state
  };
  for (const Case& c : std::vector<Case>{
           {"", {"--factor", "1000"}, "made with sequential draws; a full compile", "factor 1000"},
           {"settings-version 1\nfactor 500\nmapz-bmp yes\n",
            {},
            "factor 500 where the world was made with 1000, mapz-bmp yes",
            "factor 500"},
           {"settings-version 1\nfactor 500\nmapz-bmp yes\n",
            {"--seed", "77"},
            "the settings give seed 77 where",
            "seed 77"},
       }) {
    SCOPED_TRACE(c.said);
    if (!c.settings.empty()) std::ofstream(world / kWorldSettingsFile) << c.settings;
    r = once(world, c.flags);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" rebuilt: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; 0 warnings)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("watching " + fs::canonical(world).string() + ": bmp/karte.bmp"),
              std::string::npos)
        << r.err;
    EXPECT_NE(state_of(world).find(c.recorded), std::string::npos) << state_of(world);
  }
  EXPECT_TRUE(fs::exists(world / "bmp/mapz_xxl.bmp"));

  // --strict: a table the check finds fault with keeps the last good world, byte for byte.
  std::vector<std::vector<std::uint8_t>> before;
  const std::vector<std::string> files = {"world.map", "statics.idx", "statics.dat",
                                          "bmp/mapz_xxl.bmp", ".terravel-made"};
  for (const std::string& f : files) before.push_back(read_bytes(world / f));
  const std::string table = read_text(world / "scripts/color_area.txt");
  std::ofstream(world / "scripts/color_area.txt") << "#" << table;
  r = once(world, {"--seed", "77", "--strict"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("scripts/color_area.txt:1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the last good world stands"), std::string::npos) << r.err;
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(read_bytes(world / files[i]), before[i]) << files[i];

  // A settings file that cannot be used, and one with a key this version does not know.
  std::ofstream(world / "scripts/color_area.txt") << table;
  std::ofstream(world / kWorldSettingsFile) << "settings-version 1\nfactor lots\n";
  r = once(world, {"--seed", "77"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("terravel-settings.txt:2: 'factor' expects a whole number, not 'lots'"),
            std::string::npos)
      << r.err;
  std::ofstream(world / kWorldSettingsFile)
      << "settings-version 1\nfactor 500\nmapz-bmp yes\nshade 64\n";
  r = once(world, {"--seed", "77"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("terravel-settings.txt:4: warning: unknown setting 'shade'"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("unchanged: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(1 warning)"), std::string::npos) << r.out;
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(read_bytes(world / files[i]), before[i]) << files[i];
}

// Saves that reach the inputs by other ways than a write in place: a folder replaced or
// created after the start, the target of a link; and rebuilds that fail for a while (the
// lock held by another compile, the extraction's place taken) are done when that ends.
TEST(Watch, MissesNoSaveAndTriesAFailedRebuildAgain) {
  TempDir dir;
  const fs::path world = dir / "world";
  make_world_folder(world);
  fs::remove_all(world / "addfiles");
  fs::rename(world / "scripts/items.txt", dir / "items.txt");
  fs::create_symlink("../../items.txt", world / "scripts/items.txt");
  ASSERT_EQ(
      testing::run_terravel_with_args(world, {"--quiet", "compile", "--draws", "local"}).status, 0);
  testing::RunningTerravel watch(world, "", "3", {"watch"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::string state = state_of(world);

  // A save in two writes, the file closed between them: the half-written bitmap is not
  // reported, the whole one is compiled.
  {
    std::vector<std::uint8_t> bytes = read_bytes(world / "bmp/karte.bmp");
    bytes[54] ^= 0x10;
    const auto half = static_cast<std::streamsize>(bytes.size() / 2);
    std::ofstream(world / "bmp/karte.bmp", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), half);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::ofstream(world / "bmp/karte.bmp", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes.data()) + half,
               static_cast<std::streamsize>(bytes.size()) - half);
  }
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // bmp/ replaced by a copy, then a save into the copy.
  fs::rename(world / "bmp", dir / "bmp.old");
  fs::copy(dir / "bmp.old", world / "bmp");
  touch_bitmap(world / "bmp/karte.bmp", 4);
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // addfiles/ made after the start.
  fs::create_directory(world / "addfiles");
  std::ofstream(world / "addfiles/addfile.dat") << "01C8 10 10 1 x\n";
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // The target of a link saved.
  std::ofstream(dir / "items.txt", std::ios::app) << "\n";
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // Another compile holds the world's lock during a save: rebuilt once it is free.
  {
    const int lock = ::open((world / ".terravel-busy").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::lockf(lock, F_LOCK, 0), 0);
    touch_bitmap(world / "bmp/mapz.bmp", 2);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(state_of(world), state);
    ::close(lock);
  }
  EXPECT_TRUE(rebuilt(world, state));
  state = state_of(world);

  // The extraction's place taken by a folder: no "rebuilt:", and written once it is free.
  fs::remove(world / "bmp/karte_xxl.bmp");
  fs::create_directory(world / "bmp/karte_xxl.bmp");
  touch_bitmap(world / "bmp/karte.bmp", 4);
  for (int i = 0; i < 600 && state_of(world) == state; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::remove(world / "bmp/karte_xxl.bmp");
  for (int i = 0; i < 600 && !fs::is_regular_file(world / "bmp/karte_xxl.bmp"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(watch.pid(), SIGINT);
  const testing::RunResult r = watch.finish();
  SCOPED_TRACE("standard output:\n" + r.out + "standard error:\n" + r.err);
  EXPECT_TRUE(fs::is_regular_file(world / "bmp/karte_xxl.bmp"));
  EXPECT_NE(r.out.find("rebuilt: changed scripts/items.txt"), std::string::npos);
  EXPECT_NE(r.out.find("rebuilt: changed addfiles/addfile.dat"), std::string::npos);
  EXPECT_NE(r.err.find("bmp/karte_xxl.bmp could not be written"), std::string::npos);
  EXPECT_NE(r.out.find("bmp/karte_xxl.bmp written again"), std::string::npos);
  EXPECT_EQ(r.err.find("error: bmp/karte.bmp"), std::string::npos);  // the half save unreported
}

}  // namespace
}  // namespace terravel
