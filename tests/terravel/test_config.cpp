/*
 * Feeds read_config small files from a temporary folder and checks which lines reach the world's
 * three config paths, and that a missing file ends in a FatalError.
 */
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/errors.h"
#include "test_support.h"

namespace terravel {
namespace {

TEST(Config, TakesLinesTwoToFourWhole) {
  testing::TempDir dir;
  const std::string long_path(120, 'p');
  // The \r before a line break must go, while the spaces around the fourth line stay; the heading
  // and the fifth line reach no path.
  dir.write("config.dat",
            "heading\r\nmaps/world.map\r\n" + long_path + "\r\n  index file.idx  \nignored\n");
  auto w = testing::make_world();
  ::testing::internal::CaptureStdout();
  read_config(*w, dir / "config.dat");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SYS|Read config.dat...\n");
  EXPECT_EQ(w->config.map_path, "maps/world.map");
  EXPECT_EQ(w->config.statics_data_path, long_path);
  EXPECT_EQ(w->config.statics_index_path, "  index file.idx  ");
}

TEST(Config, ALastLineWithoutBreakKeepsAllItsCharactersAndMissingLinesKeepOldPaths) {
  testing::TempDir dir;
  auto w = testing::make_world();
  w->config.statics_index_path = "old";
  // The file ends after its third line, so the index path must stay as set above.
  dir.write("config.dat", "h\nworld.map\nstatics.dat");
  ::testing::internal::CaptureStdout();
  read_config(*w, dir / "config.dat");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(w->config.map_path, "world.map");
  EXPECT_EQ(w->config.statics_data_path, "statics.dat");
  EXPECT_EQ(w->config.statics_index_path, "old");
}

TEST(Config, AMissingFileTakesTheErrorPath) {
  testing::TempDir dir;
  auto w = testing::make_world();
  try {
    // A normal return runs into FAIL, so only the throw passes.
    read_config(*w, dir / "config.dat");
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "\nError: Can't open config.dat.");
  }
}

}  // namespace
}  // namespace terravel
