// The world folder's lists: what watch watches, what a compile may not
// replace and what the state file fingerprints must be the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/compile/world_state.h"
#include "app/world/world_folder.h"
#include "stages/bitmaps.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

// Checks that the list of a world's input files is complete, and that a recorded state notices
// when one of them changes. The first test compares the watched paths with what the kinds of run
// read, with the rule tables and with the picture names. The second walks through the inputs in a
// real folder, disturbs one at a time and compares fresh fingerprints with those taken at the
// start. It restores each input before the next, so a difference can be traced to one file.
bool holds(const std::vector<fs::path>& paths, const fs::path& p) {
  return std::find(paths.begin(), paths.end(), p) != paths.end();
}

TEST(WorldFolder, EveryInputOfACompileOrExtractionIsWatched) {
  const std::vector<fs::path> watched = world_input_paths();
  for (unsigned uses :
       std::vector<unsigned>{kEveryCompile, kEveryCompile | kFullCompile, kColourExtraction})
    for (const fs::path& p : world_input_paths({}, uses))
      EXPECT_TRUE(holds(watched, p)) << p << " is read and not watched";
  for (const RuleTableEntry& t : kRuleTables)
    EXPECT_TRUE(holds(watched, kScriptsFolder / t.file)) << t.file;
  // A picture may be found under several names, and each candidate must be watched even if no such
  // file exists yet.
  for (std::string_view stem : kPictures)
    for (const fs::path& p : picture_candidates(kBitmapsFolder, stem))
      EXPECT_TRUE(holds(watched, p)) << p;
  // From outside, the same files below the folder.
  const std::vector<fs::path> there = world_input_paths("elsewhere");
  // The sizes must agree before the loop, which reads both lists by the same index.
  ASSERT_EQ(there.size(), watched.size());
  for (std::size_t i = 0; i < there.size(); ++i) EXPECT_EQ(there[i], "elsewhere" / watched[i]);
}

// Each input but the settings file (whose settings the state records) is
// fingerprinted: changed, made or removed, the state sees it, or an
// incremental compile would call a stale world up to date.
TEST(WorldFolder, TheFingerprintsSeeEveryInputChange) {
  TempDir dir;
  testing::copy_example_world(dir.path());
  // Pictures of 8 x 8 pixels are enough, since they are fingerprinted here and not compiled.
  const std::vector<std::vector<std::uint32_t>> sea(8, std::vector<std::uint32_t>(8, 0x000080));
  const std::vector<std::vector<std::uint32_t>> grey(8, std::vector<std::uint32_t>(8, 0x808080));
  fs::create_directories(dir / kBitmapsFolder);
  testing::write_bmp24(dir / kBitmapsFolder / "karte.bmp", sea);
  testing::write_bmp24(dir / kBitmapsFolder / "mapz.bmp", grey);
  // The input paths are relative to the world folder, so the fingerprints and the file changes
  // below need it as the current folder.
  testing::ScopedCwd cwd(dir.path());
  const WorldState made = print_inputs();
  // Two prints of an untouched folder must agree, or the differences expected below would prove
  // nothing.
  ASSERT_FALSE(compare_inputs(made, print_inputs()).any());

  for (const WorldInput& input : world_inputs()) {
    if (input.kind == WorldInputKind::settings) continue;
    SCOPED_TRACE(input.path.generic_string());
    std::error_code ec;
    const bool there = fs::exists(input.path, ec);
    const std::vector<std::uint8_t> before =
        there ? read_bytes(input.path) : std::vector<std::uint8_t>{};
    if (input.kind == WorldInputKind::picture && there) {
      std::vector<std::vector<std::uint32_t>> changed =
          input.picture == kColourPicture ? sea : grey;
      // A picture stays a readable bitmap and differs in the lowest bit of one pixel: 000080
      // becomes 000081 in the sea.
      changed[3][5] ^= 1;
      testing::write_bmp24(input.path, changed);
    } else {
      // Appending adds a line to a file that exists and creates one that does not, so this step
      // covers both a change and a new file.
      std::ofstream(input.path, std::ios::binary | std::ios::app) << "\n";
    }
    EXPECT_TRUE(compare_inputs(made, print_inputs()).any());
    if (there) {
      std::ofstream(input.path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(before.data()),
                 static_cast<std::streamsize>(before.size()));
      // The same bytes with a newer write time must count as unchanged.
      EXPECT_FALSE(compare_inputs(made, print_inputs()).any());
      fs::remove(input.path);
      EXPECT_TRUE(compare_inputs(made, print_inputs()).any()) << "removed";
      std::ofstream(input.path, std::ios::binary)
          .write(reinterpret_cast<const char*>(before.data()),
                 static_cast<std::streamsize>(before.size()));
    } else {
      fs::remove(input.path);
    }
    // This also guards the next round, which starts from the folder as it was in made.
    EXPECT_FALSE(compare_inputs(made, print_inputs()).any()) << "put back";
  }
}

}  // namespace
}  // namespace terravel
