// The pieces of the output policy that terravel's and tupfex's own tests do not
// reach directly: the form of temporary names, paths that name the process's
// own open files, and the lock between processes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/output_file.h"
#include "common/platform.h"

namespace {

namespace fs = std::filesystem;

TEST(TemporaryNames, OnlyTheExactFormNamesAnOwner) {
  const fs::path temp = common::temporary_beside("maps/world.map");
  EXPECT_EQ(temp.parent_path(), "maps");
  EXPECT_EQ(common::temporary_owner(temp.filename().string()), common::process_id());
  EXPECT_TRUE(temp.filename().string().ends_with("-world.map"));
  EXPECT_NE(common::temporary_beside("world.map"), common::temporary_beside("world.map"));

  const std::string p(common::kTemporaryPrefix);
  const struct {
    std::string name;
    std::optional<std::uint64_t> owner;
  } cases[] = {
      {p + "42-abcdefABCD12-world.map", 42},
      {p + "4294967296-abcdefABCD12-x", 4294967296},
      {p + "42-abcdefABCD12-", std::nullopt},            // no name after it
      {p + "42-abcdefABCD1-world.map", std::nullopt},    // eleven random characters
      {p + "42-abcdefABCD1_-world.map", std::nullopt},   // not a letter or digit
      {p + "-abcdefABCD12-world.map", std::nullopt},     // no process id
      {p + "12345678901-abcdefABCD12-w", std::nullopt},  // eleven digits
      {p + "4x2-abcdefABCD12-world.map", std::nullopt},  // not a number
      {"x" + p + "42-abcdefABCD12-world.map", std::nullopt},
      {".world.map.tmp-abcdefABCD12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(common::temporary_owner(c.name), c.owner) << c.name;
}

// What a report hears, for the tests that write files.
struct Heard : common::OutputReport {
  std::vector<std::string> failures;
  void failed(const common::OutputFailure& f) override { failures.push_back(f.text); }
  void not_written(const std::string&) override {}
  void set_left_incomplete(const std::string&) override {}
  void note(const std::string&) override {}
};

TEST(OutputCopies, RangesOfAnOpenFileLandBetweenWritesAndAShortOneFailsTheFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("copies-test-" + std::to_string(common::process_id()));
  fs::create_directories(dir);
  // Larger than the output's buffer, so the copy is made in more than one piece.
  std::vector<std::uint8_t> bytes(3 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  {
    common::File made;
    ASSERT_FALSE(made.create_new(dir / "source", false));
    ASSERT_FALSE(made.write(bytes.data(), bytes.size()));
  }
  common::File source;
  ASSERT_FALSE(source.open_to_read(dir / "source"));

  Heard heard;
  {
    common::OutputFile out(dir / "copy", heard);
    out.write("ab", 2);
    out.write_copy_of(source, 1000, bytes.size() - 2000);
    out.write("c", 1);
    out.write_copy_of(source, 0, 0);
    ASSERT_TRUE(out.commit());
  }
  std::vector<std::uint8_t> expected = {'a', 'b'};
  expected.insert(expected.end(), bytes.begin() + 1000, bytes.end() - 1000);
  expected.push_back('c');
  std::vector<std::uint8_t> got(fs::file_size(dir / "copy"));
  {
    common::File copy;  // closed again: Windows replaces no file that is open
    ASSERT_FALSE(copy.open_to_read(dir / "copy"));
    ASSERT_EQ(copy.read_at(0, got.data(), got.size()).bytes, got.size());
  }
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(heard.failures.empty());

  {
    common::OutputFile out(dir / "copy", heard);
    out.write_copy_of(source, bytes.size() - 10, 20);  // the source ends first
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.commit());
  }
  EXPECT_EQ(fs::file_size(dir / "copy"), expected.size());  // the earlier file stands
  EXPECT_EQ(heard.failures.size(), 1u);
  source = common::File();  // nor removes one
  fs::remove_all(dir);
}

#ifndef _WIN32

TEST(OpenFiles, PathsOfTheProcesssOwnOpenFilesAreKnown) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  const struct {
    std::string path;
    std::optional<int> number;
  } cases[] = {
      {"/proc/self/fd/1", 1},
      {"/dev/fd/2", 2},
      {own + "7", 7},
      {"/proc/self/fd/../fd/0", 0},
      {"/dev/stdout", std::nullopt},  // a link to /proc/self/fd/1: the next step tells
      {"/proc/self/fd/x", std::nullopt},
      {"/proc/self/fd", std::nullopt},
      {"/tmp/1", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(common::open_file_named_by(c.path), c.number) << c.path;
  if (::getpid() != 1) {
    EXPECT_EQ(common::open_file_named_by("/proc/1/fd/1"), std::nullopt) << "another process's";
  }
}

TEST(Processes, AnEndedProcessIsNotRunning) {
  EXPECT_TRUE(common::process_running(common::process_id()));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(common::process_running(static_cast<std::uint64_t>(child)));
  EXPECT_FALSE(common::process_running(0));
}

TEST(FileLock, AnotherProcessIsRefusedAndToldWhoHoldsIt) {
  const fs::path path = fs::temp_directory_path() / ("lock-test-" + std::to_string(::getpid()));
  common::File held;
  ASSERT_FALSE(held.open_or_create(path));
  ASSERT_FALSE(common::lock_file(held, false));

  // The child's answers, as its exit status: 1 refused, 2 told our id.
  const pid_t child = ::fork();
  if (child == 0) {
    common::File other;
    if (other.open_or_create(path)) ::_exit(100);
    int answers = 0;
    if (common::lock_file(other, false) == std::errc::resource_unavailable_try_again) answers |= 1;
    if (common::lock_holder(other) == static_cast<std::uint64_t>(::getppid())) answers |= 2;
    ::_exit(answers);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);

  // Once the file is closed, the lock is free.
  held = common::File();
  const pid_t later = ::fork();
  if (later == 0) {
    common::File other;
    ::_exit(!other.open_or_create(path) && !common::lock_file(other, false) ? 0 : 1);
  }
  ::waitpid(later, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::remove(path);
}

#else  // Windows: no fork, no names of open files, locks held per handle

TEST(OpenFiles, NoPathNamesAnOpenFile) {
  for (const char* path : {"/dev/stdout", "/proc/self/fd/1", "CON", "NUL", "1"})
    EXPECT_EQ(common::open_file_named_by(path), std::nullopt) << path;
}

TEST(Processes, OursRunsAndNoneHasIdZero) {
  EXPECT_TRUE(common::process_running(common::process_id()));
  EXPECT_FALSE(common::process_running(0));
  EXPECT_FALSE(common::process_running(0x100000000ull));
}

// A Windows lock belongs to the handle that took it, so a second handle in
// this process stands for another process.
TEST(FileLock, ASecondHandleIsRefusedUntilTheFirstCloses) {
  const fs::path path =
      fs::temp_directory_path() / ("lock-test-" + std::to_string(common::process_id()));
  common::File held;
  ASSERT_FALSE(held.open_or_create(path));
  ASSERT_FALSE(common::lock_file(held, false));
  common::File other;
  ASSERT_FALSE(other.open_or_create(path));
  EXPECT_EQ(common::lock_file(other, false), std::errc::resource_unavailable_try_again);
  held = common::File();
  EXPECT_FALSE(common::lock_file(other, false));
  other = common::File();
  fs::remove(path);
}

// A rename cannot replace a read-only file on Windows: the check before the
// work refuses it, as it would find it at the end and could split a set.
TEST(OutputTargets, AReadOnlyFileIsRefusedBeforeTheWork) {
  const fs::path dir =
      fs::temp_directory_path() / ("targets-test-" + std::to_string(common::process_id()));
  fs::create_directories(dir);
  const fs::path map = dir / "world.map";
  {
    common::File made;
    ASSERT_FALSE(made.create_new(map, false));
  }
  fs::permissions(map, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(common::check_replaceable(map), std::errc::permission_denied);
  const std::vector<std::string> problems =
      common::check_output_targets({{map, "the map file", ""}}, {});
  fs::permissions(map, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot be replaced"), std::string::npos) << problems[0];
  EXPECT_FALSE(common::check_replaceable(map));
  EXPECT_TRUE(common::check_output_targets({{map, "the map file", ""}}, {}).empty());
  fs::remove_all(dir);
}

#endif

}  // namespace
