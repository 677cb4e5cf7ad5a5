// Paths made from UTF-8 text and turned back into it: names with blanks and
// letters beyond ASCII reach the same file through the platform layer, the
// standard library's streams and folder listings, and read back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/platform.h"

namespace {

namespace fs = std::filesystem;

class Utf8Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = fs::temp_directory_path() / ("terravel-paths-" + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(Utf8Paths, TextReadsBackAsWritten) {
  const char* const texts[] = {
      "plain.map",
      "W\xC3\xB6rld K\xC3\xA4rte/w\xC3\xB6rld.map",         // two-byte letters and a blank
      "\xD0\xBC\xD0\xB8\xD1\x80/\xE5\x9C\xB0\xE5\x9B\xBE",  // Cyrillic and CJK
      "\xF0\x9F\x97\xBA.idx",                               // beyond 16 bits
  };
  for (const char* text : texts) EXPECT_EQ(common::path_utf8(common::utf8_path(text)), text);
  EXPECT_EQ(common::path_utf8(common::utf8_path("a/b.map").filename()), "b.map");
  EXPECT_EQ(common::path_utf8(common::utf8_path("W\xC3\xB6rld/w\xC3\xB6rld.map").filename()),
            "w\xC3\xB6rld.map");
  EXPECT_TRUE(common::utf8_path("").empty());
}

// One file, named in UTF-8, written by the standard library's stream, found in
// the folder's listing and read through the platform layer.
TEST_F(Utf8Paths, EveryWayToAFileFindsTheSameFile) {
  const std::string folder_text = common::path_utf8(folder_);
  const std::string sub = "W\xC3\xB6rld K\xC3\xA4rte \xD0\xBC\xD0\xB8\xD1\x80";
  const std::string name = "w\xC3\xB6rld \xE5\x9C\xB0.map";
  const fs::path dir = common::utf8_path(folder_text + "/" + sub);
  fs::create_directories(dir);
  const fs::path file = common::utf8_path(folder_text + "/" + sub + "/" + name);
  {
    std::ofstream out(file, std::ios::binary);
    out << "cells";
  }

  std::string listed;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    listed += common::path_utf8(entry.path().filename());
  EXPECT_EQ(listed, name);

  common::File in;
  ASSERT_FALSE(in.open_to_read(file));
  char bytes[8] = {};
  EXPECT_EQ(in.read(bytes, sizeof bytes).bytes, 5u);
  EXPECT_EQ(std::string(bytes), "cells");
  common::FileStatus status;
  EXPECT_FALSE(common::file_status(file, status));
  EXPECT_EQ(status.size, 5u);
  EXPECT_EQ(common::path_utf8(file.filename()), name);
}

}  // namespace
