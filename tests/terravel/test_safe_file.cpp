// How outputs are written: real files, devices, FIFOs, symbolic links and
// folders as targets; the temporary file; sets replaced together; the checks
// made before any work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "output/safe_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::folder_entries;
using testing::read_text;
using testing::TempDir;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

struct Written {
  bool ok;
  std::string err;
};

Written write_text(const fs::path& target, const std::string& text) {
  reset_trouble();
  ::testing::internal::CaptureStderr();
  OutputFile out(target);
  out.write(text.data(), text.size());
  const bool ok = out.commit();
  report_unwritten_outputs();  // forget the list for the next case
  Written w{ok, ::testing::internal::GetCapturedStderr()};
  reset_trouble();
  return w;
}

TEST(SafeFile, EachKindOfTargetGetsWhatAToolThatWritesFilesGives) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  ::umask(mask);

  // A missing file is created with the usual permissions.
  ASSERT_TRUE(write_text(dir / "new.map", "new").ok);
  EXPECT_EQ(read_text(dir / "new.map"), "new");
  EXPECT_EQ(mode_of(dir / "new.map") & 07777, 0666 & ~mask);

  // A regular file is replaced and keeps its permissions.
  dir.write("old.map", "old content");
  fs::permissions(dir / "old.map", fs::perms(0640));
  ASSERT_TRUE(write_text(dir / "old.map", "replaced").ok);
  EXPECT_EQ(read_text(dir / "old.map"), "replaced");
  EXPECT_EQ(mode_of(dir / "old.map") & 07777, 0640u);

  // A symbolic link is followed: its file is replaced, the link stays a link;
  // a dangling link gets the file it points to.
  dir.write("real/target.map", "old");
  fs::create_symlink("real/target.map", dir / "link.map");
  ASSERT_TRUE(write_text(dir / "link.map", "through the link").ok);
  EXPECT_TRUE(fs::is_symlink(dir / "link.map"));
  EXPECT_EQ(read_text(dir / "real/target.map"), "through the link");
  fs::create_symlink("real/later.map", dir / "dangling.map");
  ASSERT_TRUE(write_text(dir / "dangling.map", "made").ok);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.map"));
  EXPECT_EQ(read_text(dir / "real/later.map"), "made");

  // Devices are written in place and stay devices; /dev/full reports the
  // full disk.
  ASSERT_TRUE(write_text("/dev/null", std::string(3 << 20, 'x')).ok);
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
  const Written full = write_text("/dev/full", std::string(3 << 20, 'x'));
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.err.find("/dev/full: No space left on device"), std::string::npos) << full.err;
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));

  // A folder is refused and left alone.
  fs::create_directory(dir / "folder.map");
  const Written folder = write_text(dir / "folder.map", "x");
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.err.find("folder.map: it is a folder"), std::string::npos) << folder.err;
  EXPECT_TRUE(fs::is_directory(dir / "folder.map"));

  // Nothing but the targets is left in the folders.
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"dangling.map", "folder.map", "link.map", "new.map",
                                      "old.map", "real"}));
  EXPECT_EQ(folder_entries(dir / "real"), (std::vector<std::string>{"later.map", "target.map"}));
}

TEST(SafeFile, AFifoIsWrittenInPlaceAndAGoneReaderIsAFailedWrite) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.map";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = read_text(fifo); });
  const std::string text(200000, 'p');
  EXPECT_TRUE(write_text(fifo, text).ok);
  reader.join();
  EXPECT_EQ(got, text);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));

  // A reader that closes at once: EPIPE, reported, and the process lives on.
  std::thread quitter([&] { ::close(::open(fifo.c_str(), O_RDONLY)); });
  const Written w = write_text(fifo, std::string(3 << 20, 'p'));
  quitter.join();
  EXPECT_FALSE(w.ok);
  EXPECT_NE(w.err.find("Broken pipe"), std::string::npos) << w.err;
}

TEST(SafeFile, TheTemporaryFileIsUnpredictableExclusiveAndHasTheTargetsPermissions) {
  TempDir dir;
  dir.write("world.map", "old");
  fs::permissions(dir / "world.map", fs::perms(0604));
  // A link planted at the name the temporary file once had points at a file
  // that must stay untouched.
  dir.write("victim", "keep me");
  fs::create_symlink(dir / "victim",
                     dir / (std::string(common::kTemporaryPrefix) +
                            std::to_string(static_cast<long>(::getpid())) + "-world.map"));
  {
    OutputFile out(dir / "world.map");
    out.write("new", 3);
    std::vector<std::string> temps;
    for (const std::string& n : folder_entries(dir.path()))
      if (common::temporary_owner(n) == static_cast<std::uint64_t>(::getpid()) &&
          n.ends_with("-world.map"))
        temps.push_back(n);
    ASSERT_EQ(temps.size(), 1u);
    const fs::path temp = dir / temps[0];
    EXPECT_TRUE(S_ISREG(mode_of(temp)));
    EXPECT_EQ(mode_of(temp) & 07777, 0604u);
    EXPECT_EQ(read_text(dir / "world.map"), "old") << "the target changes only on commit";
    ASSERT_TRUE(out.commit());
    EXPECT_FALSE(fs::exists(temp));
  }
  EXPECT_EQ(read_text(dir / "world.map"), "new");
  EXPECT_EQ(read_text(dir / "victim"), "keep me");

  // Two files open at once for the same target get different temporary names.
  OutputFile a(dir / "world.map"), b(dir / "world.map");
  EXPECT_EQ(folder_entries(dir.path()).size(), 5u);
}

struct SetRun {
  bool ok;
  std::string err;
};

// Writes "new <name>" into each target of one set.
SetRun write_set(const std::vector<fs::path>& targets, const std::function<void()>& before = {}) {
  reset_trouble();
  ::testing::internal::CaptureStderr();
  OutputSet set;
  for (const fs::path& t : targets) {
    const std::string text = "new " + t.filename().string();
    set.add(t).write(text.data(), text.size());
  }
  if (before) before();
  const bool ok = set.commit();
  EXPECT_EQ(had_trouble(), !ok);
  report_unwritten_outputs();
  SetRun r{ok, ::testing::internal::GetCapturedStderr()};
  reset_trouble();
  return r;
}

TEST(SafeFile, ASetIsReplacedWholeOrNotAtAll) {
  TempDir dir;
  const fs::path idx = dir.write("statics.idx", "old idx");
  const fs::path dat = dir.write("statics.dat", "old dat");
  const fs::path map = dir.write("world.map", "old map");

  // The data path names a folder: the index stays old too.
  fs::remove(dat);
  fs::create_directory(dat);
  SetRun r = write_set({idx, dat, map});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(read_text(idx), "old idx");
  EXPECT_EQ(read_text(map), "old map");
  EXPECT_NE(
      r.err.find("left as they were: " + idx.string() + ", " + dat.string() + ", " + map.string()),
      std::string::npos)
      << r.err;
  fs::remove(dat);

  // A write that fails late (the map goes to a full disk) keeps the others old.
  dir.write("statics.idx", "old idx");
  dir.write("statics.dat", "old dat");
  {
    reset_trouble();
    ::testing::internal::CaptureStderr();
    OutputSet set;
    set.add(idx).write("n", 1);
    set.add(dat).write("n", 1);
    set.add("/dev/full").write(std::string(2 << 20, 'f').data(), 2 << 20);
    EXPECT_FALSE(set.commit());
    report_unwritten_outputs();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    reset_trouble();
  }
  EXPECT_EQ(read_text(idx), "old idx");
  EXPECT_EQ(read_text(dat), "old dat");

  // A rename that fails half way (the data path became a folder with something
  // in it after the files were written): the index, already replaced, gets
  // its earlier version back, and a map that did not exist before is removed.
  fs::remove(map);
  r = write_set({idx, map, dat}, [&] {
    fs::remove(dat);
    fs::create_directories(dat / "inside");
  });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(read_text(idx), "old idx");
  EXPECT_FALSE(fs::exists(map));
  EXPECT_NE(r.err.find("cannot replace " + dat.string()), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find("left as they were: " + idx.string() + ", " + map.string() + ", " + dat.string()),
      std::string::npos)
      << r.err;
  fs::remove_all(dat);
  dir.write("world.map", "old map");

  // No temporary file is left by any of it.
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"statics.idx", "world.map"}));
}

// A file bind-mounted over a target cannot be replaced (EBUSY): the set is put
// back as it was. Needs the right to mount; skipped without it.
TEST(SafeFile, ASetWhoseLastRenameFailsOnAMountedFileIsPutBack) {
  TempDir dir;
  const fs::path idx = dir.write("statics.idx", "old idx");
  const fs::path map = dir.write("world.map", "old map");
  const fs::path dat = dir.write("statics.dat", "old dat");
  const fs::path cover = dir.write("cover", "mounted");
  const std::string mount = "mount --bind " + cover.string() + " " + dat.string() + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "no right to mount here";
  const SetRun r = write_set({idx, map, dat});
  std::system(("umount " + dat.string()).c_str());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.err.find("Device or resource busy"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(idx), "old idx");
  EXPECT_EQ(read_text(map), "old map");
  EXPECT_EQ(read_text(dat), "old dat");
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"cover", "statics.dat", "statics.idx", "world.map"}));
}

TEST(SafeFile, TheChecksBeforeAnyWorkRefuseWhatMustNotBeReplaced) {
  TempDir dir;
  const fs::path karte = dir.write("bmp/karte.bmp", "BM");
  const fs::path config = dir.write("config.dat", "w\n");
  fs::create_directory(dir / "folder");
  fs::create_symlink("bmp/karte.bmp", dir / "karte-link.bmp");
  fs::create_hard_link(karte, dir / "karte-hard.bmp");
  fs::create_symlink("bmp", dir / "pictures");
  const std::vector<fs::path> inputs = {config, karte, dir / "scripts/missing.txt"};
  auto check = [&](std::vector<OutputTarget> outputs) {
    const auto problems = check_output_targets(outputs, inputs);
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    return all;
  };
  const std::string d = dir.path().string();
  struct Case {
    std::vector<OutputTarget> outputs;
    std::string problem;  // "" when all may be written
  } cases[] = {
      {{{d + "/world.map", "the map file", "config.dat line 2"}}, ""},
      {{{"", "the statics index file", "config.dat line 4"}},
       "config.dat line 4 (the statics index file) is empty\n"},
      {{{std::string("world\0.map", 10), "the map file", "config.dat line 2"}},
       "the map file world\\0.map (config.dat line 2) holds a NUL byte\n"},
      {{{d + "/folder", "the map file", "config.dat line 2"}},
       "the map file " + d + "/folder (config.dat line 2) is a folder\n"},
      {{{d + "/bmp/karte.bmp", "the map file", "config.dat line 2"}},
       "the map file " + d + "/bmp/karte.bmp (config.dat line 2) is the same file as the input " +
           karte.string() + "\n"},
      {{{d + "/karte-link.bmp", "the map file", "config.dat line 2"}},
       "is the same file as the input " + karte.string()},
      {{{d + "/karte-hard.bmp", "the map file", "config.dat line 2"}},
       "is the same file as the input " + karte.string()},
      {{{d + "/pictures/../config.dat", "the map file", "config.dat line 2"}},
       "is the same file as the input " + config.string()},
      {{{d + "/new.dat", "the statics data file", "config.dat line 3"},
        {d + "/bmp/../new.dat", "the statics index file", "config.dat line 4"}},
       "the statics index file " + d +
           "/bmp/../new.dat (config.dat line 4) is the same file as "
           "the statics data file " +
           d + "/new.dat (config.dat line 3)\n"},
      {{{d + "/no-such/world.map", "the map file", "config.dat line 2"}},
       "its folder " + d + "/no-such does not exist"},
      {{{"/dev/null", "the map file", "config.dat line 2"},
        {"/dev/null", "the statics data file", "config.dat line 3"}},
       ""},
      {{{d + "/scripts/missing.txt", "the map file", "config.dat line 2"}},
       "its folder " + d + "/scripts does not exist"},
  };
  for (const Case& c : cases) {
    const std::string got = check(c.outputs);
    if (c.problem.empty() || c.problem.back() != '\n')
      EXPECT_NE(got.find(c.problem), std::string::npos) << c.outputs[0].path << ":\n" << got;
    else
      EXPECT_EQ(got, c.problem) << c.outputs[0].path;
    if (c.problem.empty()) {
      EXPECT_EQ(got, "");
    }
  }
  EXPECT_EQ(read_text(karte), "BM");
}

}  // namespace
}  // namespace terravel
