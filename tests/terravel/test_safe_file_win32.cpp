// How outputs are written on Windows: files replaced through a temporary file
// of a fresh name, devices such as NUL written in place, the same file found
// behind two names, and a file Windows will not let us replace.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/platform.h"
#include "core/errors.h"
#include "output/safe_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::read_text;
using testing::TempDir;

// Outcome of one write_text call: `ok` is what commit() returned, `err` is the text caught on
// standard error.
struct Written {
  bool ok;
  std::string err;
};

// Runs one output from opening to report. The capture starts before OutputFile is built, so
// messages from opening, commit and report all land in `err`. The trouble state is cleared before
// and after, which keeps a refused target from colouring the next call or test.
Written write_text(const fs::path& target, const std::string& text) {
  reset_trouble();
  ::testing::internal::CaptureStderr();
  OutputFile out(target);
  out.write(text.data(), text.size());
  const bool ok = out.commit();
  report_unwritten_outputs();
  Written w{ok, ::testing::internal::GetCapturedStderr()};
  reset_trouble();
  return w;
}

TEST(SafeFileWindows, FilesAreReplacedDevicesWrittenInPlaceFoldersRefused) {
  TempDir dir;
  ASSERT_TRUE(write_text(dir / "new.map", "new").ok);
  EXPECT_EQ(read_text(dir / "new.map"), "new");

  // 32 characters are replaced by 8: overwriting in place without shortening would leave a tail of
  // 24 old characters, which the comparison below would show.
  dir.write("old.map", "old content, longer than the new");
  ASSERT_TRUE(write_text(dir / "old.map", "replaced").ok);
  EXPECT_EQ(read_text(dir / "old.map"), "replaced");

  // NUL takes anything and stays the device; so does its other spelling.
  EXPECT_TRUE(write_text("NUL", std::string(3 << 20, 'x')).ok);
  EXPECT_TRUE(write_text("nul", "x").ok);

  // A folder sits where the file should go. The call must fail with its reason in `err`, and the
  // folder must still be listed at the end.
  fs::create_directory(dir / "folder.map");
  const Written folder = write_text(dir / "folder.map", "x");
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.err.find("folder.map: it is a folder"), std::string::npos) << folder.err;

  // The listing is exact and sorted, so a temporary file left by either of the two replacements or
  // by the refused folder would show up as an extra name.
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"folder.map", "new.map", "old.map"}));
}

TEST(SafeFileWindows, TemporaryFilesHaveFreshNamesAndGoWithTheirFile) {
  TempDir dir;
  dir.write("world.map", "old");
  std::vector<std::string> names;
  {
    // Two writers are open on one target at once, and only the first gets data. Each must have a
    // temporary file of its own as soon as it is open, so the names cannot depend on the target
    // alone.
    OutputFile a(dir / "world.map");
    OutputFile b(dir / "world.map");
    a.write("a", 1);
    // The names have to be collected inside the block: both temporary files go when `a` and `b`
    // are destroyed at its end.
    names = folder_entries(dir.path());
  }
  ASSERT_EQ(names.size(), 3u);
  std::vector<std::string> temps;
  for (const std::string& n : names)
    if (n != "world.map") temps.push_back(n);
  // Stops the test here if the count is off, because temps[0] and temps[1] are indexed below.
  ASSERT_EQ(temps.size(), 2u);
  for (const std::string& t : temps) {
    // The name carries the id of the process that made it, and temporary_owner() reads it back. It
    // ends in the target's own name.
    EXPECT_EQ(common::temporary_owner(t), common::process_id()) << t;
    EXPECT_TRUE(t.ends_with("-world.map")) << t;
  }
  EXPECT_NE(temps[0], temps[1]);
  // Dropped without a commit: the temporary files are gone, the old file stands.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"world.map"});
  EXPECT_EQ(read_text(dir / "world.map"), "old");
}

TEST(SafeFileWindows, TheSameFileIsFoundBehindAnotherName) {
  TempDir dir;
  dir.write("world.map", "map");
  dir.write("karte.bmp", "bmp");
  // A hard link gives one file two directory entries, so comparing the path texts would not find
  // the match. The files must exist before the link is made and the targets are checked.
  ASSERT_TRUE(::CreateHardLinkW((dir / "link.map").c_str(), (dir / "world.map").c_str(), nullptr));
  // Expected are two problems from five targets: link.map shares its file with world.map, and
  // KARTE.BMP is the input karte.bmp in other letter case. NUL given twice is no clash, since it
  // is a device.
  const std::vector<std::string> problems =
      check_output_targets({{dir / "world.map", "the map file", ""},
                            {dir / "link.map", "the statics file", ""},
                            {dir / "KARTE.BMP", "the bitmap", ""},
                            {"NUL", "the first", ""},
                            {"NUL", "the second", ""}},
                           {dir / "karte.bmp"});
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("link.map is the same file as the map file"), std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("is the same file as the input"), std::string::npos) << problems[1];
}

TEST(SafeFileWindows, AReadOnlyFileIsNotReplacedAndNothingIsLeftBehind) {
  TempDir dir;
  dir.write("world.map", "old");
  ASSERT_TRUE(::SetFileAttributesW((dir / "world.map").c_str(), FILE_ATTRIBUTE_READONLY));
  // The result is only stored here and checked after the attribute is back to normal, so the
  // folder can be cleaned up whatever the checks find.
  const Written w = write_text(dir / "world.map", "new");
  ::SetFileAttributesW((dir / "world.map").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.err.find("cannot replace"), std::string::npos) << w.err;
  // A failed replacement must leave the old content readable and remove its own temporary file,
  // hence the exact listing after this.
  EXPECT_EQ(read_text(dir / "world.map"), "old");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"world.map"});
}

}  // namespace
}  // namespace terravel
