// The command line beside the menu: its runs match the menu's byte for byte, its
// mistakes are usage errors, and its statuses are the menu's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_terravel;
using testing::run_terravel_with_args;
using testing::TempDir;
using testing::worldgen_binary;

// The example world's tables with small painted bitmaps, in `dir`/world.
fs::path make_world(const TempDir& dir) {
  const fs::path world = dir / "world";
  testing::copy_example_world(world);
  EXPECT_EQ(testing::run_worldgen("--size 512 256 '" + world.string() + "'"), 0);
  return world;
}

// Every file below `dir` by its path relative to `dir`, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> files_below(const fs::path& dir) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_bytes(e.path());
  // The state's lines on the world's files hold their change times.
  if (files.contains(".terravel-made")) {
    const auto& made = files[".terravel-made"];
    const std::string text =
        testing::state_without_world_files(std::string(made.begin(), made.end()));
    files[".terravel-made"] = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  return files;
}

// The menu run's standard output without the menu screens and the prompts:
// what the jobs print.
std::string job_lines(std::string out) {
  const std::string menu_end =
      "Esc to exit\t\t*\n\t*****************************************************************\n";
  const std::size_t end = out.rfind(menu_end);
  EXPECT_NE(end, std::string::npos) << out;
  out.erase(0, end + menu_end.size());
  for (const char* prompt : {"Write Statics? (1=yes,2=WSC,3=Only Items)", "Write MapZ-BMP? (1=yes)",
                             "Handle Custom Rect? (1=yes)", "MinX: ", "MinY: ", "MaxX: ", "MaxY: ",
                             "Factor for Itemprobabilities: "}) {
    for (std::size_t at; (at = out.find(prompt)) != std::string::npos;)
      out.erase(at, std::string(prompt).size());
  }
  return out;
}

TEST(CommandLine, JobsWriteWhatTheMenuWritesAndPrintItsLines) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  struct Case {
    std::string menu_input;
    std::vector<std::string> args;  // run from the folder above the world, with -C
    std::string seed;
    bool quiet = false;
  } cases[] = {
      // The defaults: statics files, no altitude bitmap, whole map, factor 100.
      {" \r1\n0\n0\n100\n", {"compile"}, "20261215"},
      {" \r1\n1\n0\n1000\n", {"compile", "--mapz-bmp", "--factor", "1000"}, "7"},
      // Three jobs given out of order run in the menu's order; option=value; clamped bounds.
      {" \xe0P \xe0P \r2\n5\n1\n-9\n0x10\n300\n0200\n50\n",
       {"extract-mapz", "compile", "--statics=2", "--rect", "-9", "0x10", "300", "0200",
        "--factor=50", "--mapz-bmp", "extract-karte"},
       "3"},
      {" \r3\n0\n0\n100\n", {"compile", "--statics", "3", "--seed", "99"}, "99"},
      {" \r3\n0\n0\n100\n", {"--quiet", "compile", "--statics", "3"}, "11", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    TempDir menu_dir, batch_dir;
    const fs::path menu_world = make_world(menu_dir);
    make_world(batch_dir);
    const auto menu = run_terravel(menu_world, c.menu_input, c.seed);
    ASSERT_EQ(menu.status, 0) << menu.err;

    std::vector<std::string> args = {"-C", "world"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The seed of a compile comes from --seed when given, else from TERRAVEL_SEED.
    const bool seed_flag = std::find(args.begin(), args.end(), "--seed") != args.end();
    const auto batch = run_terravel_with_args(batch_dir.path(), args, "", seed_flag ? "" : c.seed);
    ASSERT_EQ(batch.status, 0) << batch.err;

    EXPECT_EQ(batch.out, c.quiet ? "" : job_lines(menu.out));
    EXPECT_EQ(batch.err, menu.err) << "no progress line without a terminal";
    const auto menu_files = files_below(menu_world);
    const auto batch_files = files_below(batch_dir / "world");
    ASSERT_EQ(menu_files.size(), batch_files.size());
    for (const auto& [name, bytes] : menu_files) {
      ASSERT_TRUE(batch_files.contains(name)) << name;
      EXPECT_TRUE(batch_files.at(name) == bytes) << name << " differs";
    }
  }
}

TEST(CommandLine, UsageErrorsNameTheBadArgumentAndRunNothing) {
  TempDir dir;
  dir.write("config.dat", "x\nworld.map\nstatics.dat\nstatics.idx\n");
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the bad argument, as the message quotes it
  } cases[] = {
      {{"compiel"}, "'compiel'"},
      {{"compile", "--statics"}, "'--statics'"},
      {{"compile", "--rect", "1", "2", "3"}, "'--rect'"},
      {{"compile", "--factor", "lots"}, "'lots'"},
      {{"compile", "--factor", "12x"}, "'12x'"},
      {{"compile", "--seed", "0x10"}, "'0x10'"},
      // Numbers are checked for their range, not wrapped at 32 bits.
      {{"compile", "--rect", "0", "0", "4294967396", "100"},
       "option '--rect' expects a number from -2147483648 to 2147483647, not '4294967396'"},
      {{"compile", "--factor", "99999999999999999999999"}, "'99999999999999999999999'"},
      {{"compile", "--seed", "4294967296"},
       "option '--seed' expects a number from 0 to 4294967295, not '4294967296'"},
      {{"compile", "--seed", "-1"}, "from 0 to 4294967295, not '-1'"},
      {{"view", "--port", "4294974606"},
       "option '--port' expects a number from 0 to 65535, not '4294974606'"},
      {{"explain", "4294967296", "5"}, "expected a number from -2147483648 to 2147483647"},
      {{"explain", "1e3", "5"}, "expected a number, not '1e3'"},
      {{"compile", "--mapz"}, "'--mapz'"},
      {{"compile", "--draws", "random"}, "'random'"},
      {{"compile", "--draws"}, "'--draws'"},
      {{"compile", "--mapz-bmp=1"}, "'--mapz-bmp'"},
      {{"compile", "extract-karte", "--statics", "1"}, "'--statics'"},  // checked before any run
      {{"extract-karte", "now"}, "'now'"},
      {{"compile", "compile"}, "'compile'"},
      {{"help", "compile", "extract-mapz"}, "'extract-mapz'"},
      {{"help", "nothing"}, "'nothing'"},
      {{"--verbose", "compile"}, "'--verbose'"},
      {{"-C"}, "'-C'"},
      {{"--color"}, "'--color' needs a word"},
      {{"--color=pink", "check"}, "'pink'"},
      {{"--quiet=1", "check"}, "'--quiet=1'"},
      {{"--colour", "never", "check"}, "'--colour'"},
      {{"-C", "no-such-folder", "compile"}, "'no-such-folder'"},
      {{"-C", "."}, "no command"},
      {{"compile", "--update"}, "'--rect"},
      {{"compile", "--update=1", "--rect", "0", "0", "8", "8"}, "'--update'"},
      {{"diff", "old"}, "two world folders"},
      {{"diff", "a", "b", "c"}, "two world folders"},
      {{"diff", "a", "b", "--map", "x", "y"}, "not both"},
      {{"diff", "--map", "x"}, "'--map'"},
      {{"diff", "a", "b", "--statics", "1", "2", "3", "4"}, "'--statics'"},
      {{"diff", "a", "b", "--image"}, "'--image'"},
      {{"diff", "a", "b", "compile"}, "two world folders"},
      {{"compile", "diff", "a", "b"}, "'diff' does not combine"},
      {{"view", "--seed", "5"}, "go with '--watch'"},
      {{"watch", "--factor", "x"}, "'x'"},
      {{"new"}, "give the folder"},
      {{"new", "a", "b"}, "'b'"},
  };
  for (const Case& c : cases) {
    const auto r = run_terravel_with_args(dir.path(), c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "world.map"));
  EXPECT_FALSE(fs::exists(dir / "bmp"));
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string shows;
  } cases[] = {
      {{"--help"}, "usage: terravel [-C DIR]"},
      {{"help"}, "usage: terravel [-C DIR]"},
      {{"-C", ".", "-h"}, "extract-mapz "},  // the command list
      {{"-C.", "--color=never", "-q", "--color", "auto", "--help"}, "usage: terravel [-C DIR]"},
      {{"compile", "--statics", "2", "--help"}, "usage: terravel compile"},
      {{"help", "extract-karte"}, "usage: terravel extract-karte"},
      {{"compile", "extract-mapz", "-h"}, "usage: terravel extract-mapz"},
      {{"--version"}, "terravel version "},
  };
  for (const Case& c : cases) {
    const auto r = run_terravel_with_args(dir.path(), c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLine, FailuresEndWithTheMenusStatuses) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  const fs::path world = make_world(dir);

  // A missing rule table: the error path, without waiting for a key; the error
  // names the table's path on standard error, also under --quiet.
  fs::rename(world / "scripts/items.txt", world / "items.txt");
  for (const bool quiet : {false, true}) {
    auto r = run_terravel_with_args(world, quiet ? std::vector<std::string>{"-q", "compile"}
                                                 : std::vector<std::string>{"compile"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "terravel: error: scripts/items.txt: cannot be opened\n");
  }
  EXPECT_FALSE(fs::exists(world / "world.map"));
  fs::rename(world / "items.txt", world / "scripts/items.txt");

  // A missing map file: the extraction reports it, the next job still runs, status 2;
  // --timings gives the table of the stages that ran.
  auto r = run_terravel_with_args(world, {"extract-karte", "extract-mapz", "--timings"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\nextract-mapz "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nreading the map file "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\npeak resident memory: "), std::string::npos) << r.err;
  const std::string missing = "terravel: error: world.map: cannot be opened\n";
  const std::size_t first = r.err.find(missing);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing, first + 1), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;

  // An output that cannot be written: refused before any work, as in the menu, with 2.
  dir.write("world/config.dat", "x\nno-such-folder/world.map\nstatics.dat\nstatics.idx\n");
  r = run_terravel_with_args(world, {"compile", "--statics", "5"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out.find("SYS|Load karte.bmp"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("no-such-folder/world.map"), std::string::npos) << r.err;
}

// compile --strict: the check's findings stop the compile before any file is
// written, whichever input holds the mistake; a clean world compiles as without it.
TEST(CommandLine, StrictStopsBeforeWritingOnEachKindOfFinding) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  const fs::path world = make_world(dir);
  const std::vector<std::string> strict = {"compile", "--strict", "--seed", "3", "--statics", "1"};

  auto r = run_terravel_with_args(world, strict);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(world / "world.map"));
  const auto written = files_below(world);
  const auto plain = run_terravel_with_args(world, {"compile", "--seed", "3", "--statics", "1"});
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(files_below(world), written);

  struct Mistake {
    const char* file;
    std::string text;  // replaces the file's text; empty: the file is cut to half
    const char* code;
  };
  const Mistake mistakes[] = {
      {"scripts/color_area.txt", "#48A038 20 0 2      meadow grass\n", "T002"},
      {"config.dat", "world\nnew.map \nnew.dat\nnew.idx\n", "C003"},
      {"addfiles/addfile.dat", "01C8 2949 2149 1 market\n01C8 2949\n", "A003"},
      {"addfiles/addfile.dat", "# the market square\n01C8 2949 2149 1\n", "A006"},
      {"bmp/mapz.bmp", "", "B001"},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.file);
    const fs::path file = world / m.file;
    const auto original = read_bytes(file);
    if (m.text.empty())
      fs::resize_file(file, original.size() / 2);
    else
      dir.write(fs::relative(file, dir.path()).string(), m.text);
    for (const bool update : {false, true}) {
      std::vector<std::string> args = strict;
      if (update) args.insert(args.end(), {"--rect", "0", "0", "64", "64", "--update"});
      r = run_terravel_with_args(world, args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(std::string("[") + m.code + "]"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("terravel: error: compile --strict: check: "), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(world / "new.map"));
    dir.write(fs::relative(file, dir.path()).string(),
              std::string(original.begin(), original.end()));
    EXPECT_EQ(files_below(world), written);
  }
}

// The compile counts karte.bmp's colours beside its reading: the warning comes
// once, with or without a second thread, and the job's lines are the same.
TEST(CommandLine, ACompileWarnsOnceOfColoursNoTableNames) {
  if (!fs::exists(worldgen_binary())) GTEST_SKIP() << "worldgen is not built";
  TempDir dir;
  const fs::path world = make_world(dir);
  const std::vector<std::string> args = {"compile", "--seed", "3", "--statics", "1", "--mapz-bmp"};
  const auto before = run_terravel_with_args(world, args);
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.err.find("named by no colour table"), std::string::npos) << before.err;
  {
    // The first pixel of the bottom-up file, in a colour no table names.
    common::File karte;
    ASSERT_FALSE(karte.open_to_write(world / "bmp" / "karte.bmp"));
    const std::uint8_t bgr[3] = {0x12, 0x34, 0x56};
    ASSERT_FALSE(karte.write_at(54, bgr, 3));
  }
  std::vector<std::string> lines;
  for (const char* threads : {"2", "1"}) {
    SCOPED_TRACE(threads);
    testing::set_environment("TERRAVEL_THREADS", threads);
    const auto r = run_terravel_with_args(world, args);
    testing::set_environment("TERRAVEL_THREADS", nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    lines.push_back(r.out);
    const std::string warning = "1 colour named by no colour table, 1 pixel in all, the first at";
    const std::size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << r.err;
  }
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(CommandLine, ReversedRectBoundsAreAUsageError) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compile", "--rect", "10", "10", "5", "5"},
        std::vector<std::string>{"compile", "--rect", "0", "9", "5", "8"}}) {
    const auto r = run_terravel_with_args(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bounds reversed"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace terravel
