// The file watch: every way an editor saves a file is seen, other files in the
// same folder are not, and a quiet wait returns nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/file_watch.h"

namespace {

namespace fs = std::filesystem;

// The name joins a random number and a clock reading so that runs side by side get separate
// folders; the destructor deletes the whole tree.
struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() /
           ("file-watch-" + std::to_string(std::random_device{}()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path / "bmp");
  }
  ~Folder() { fs::remove_all(path); }
};

// The temporary stream is destroyed at the end of the statement, so the file is already closed
// when put returns.
void put(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Waits (up to a few seconds) until the watch reports something.
std::vector<fs::path> next_change(common::FileWatch& watch) {
  for (int i = 0; i < 50; ++i) {
    std::vector<fs::path> changed = watch.wait(100);
    if (!changed.empty()) return changed;
  }
  return {};
}

TEST(FileWatch, SeesEveryWayOfSavingAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> act;
  };
  // The order matters because the cases share one file: the rename leaves a.pic for the removal,
  // and the removal makes the last write a creation.
  const std::vector<Case> cases = {
      {"written in place", [](const fs::path& d) { put(d / "bmp/a.pic", "two"); }},
      {"replaced by a rename",
       [](const fs::path& d) {
         put(d / "bmp/a.pic.new", "three");
         fs::rename(d / "bmp/a.pic.new", d / "bmp/a.pic");
       }},
      {"removed", [](const fs::path& d) { fs::remove(d / "bmp/a.pic"); }},
      {"created", [](const fs::path& d) { put(d / "bmp/a.pic", "four"); }},
  };
  Folder dir;
  put(dir.path / "bmp/a.pic", "one");
  // b.txt does not exist yet; the last step of the test creates it.
  common::FileWatch watch({dir.path / "bmp/a.pic", dir.path / "b.txt"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act(dir.path);
    const std::vector<fs::path> changed = next_change(watch);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].filename(), "a.pic");
    // One save may be reported more than once; reading until a quiet wait keeps leftovers out of
    // the next case.
    while (!watch.wait(300).empty()) {
    }
  }
  put(dir.path / "bmp/other.pic", "not watched");
  EXPECT_TRUE(watch.wait(300).empty());
  put(dir.path / "b.txt", "watched too");
  const std::vector<fs::path> changed = next_change(watch);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].filename(), "b.txt");
}

#ifdef __linux__
// A writer still at work holds the watch to its long wait; its close lets it go.
TEST(FileWatch, TellsWhenTheWritersHaveClosedTheirFiles) {
  Folder dir;
  put(dir.path / "bmp/a.pic", "one");
  common::FileWatch watch({dir.path / "bmp/a.pic"});
  EXPECT_TRUE(watch.writers_done());
  {
    std::ofstream out(dir.path / "bmp/a.pic", std::ios::binary | std::ios::trunc);
    // The flush hands the text to the system while the stream is still open, so there is a change
    // to see before the close.
    out << "half" << std::flush;
    EXPECT_FALSE(next_change(watch).empty());
    EXPECT_FALSE(watch.writers_done());
  }
  // The stream closed at the end of the block; what is still to be reported is taken in before
  // writers_done is asked again.
  while (!watch.wait(100).empty()) {
  }
  EXPECT_TRUE(watch.writers_done());
  // The text is written under a name that is not watched, so the rename brings in a finished file
  // with no writer open on it.
  put(dir.path / "bmp/a.pic.new", "three");
  fs::rename(dir.path / "bmp/a.pic.new", dir.path / "bmp/a.pic");
  EXPECT_FALSE(next_change(watch).empty());
  EXPECT_TRUE(watch.writers_done());
}
#endif

}  // namespace
