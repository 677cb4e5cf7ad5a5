// The program run from a script: `tupfex FILE.bmp`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tupfex_test_support.h"

namespace {

namespace fs = std::filesystem;
using tupfex_test::Bmp24;
using tupfex_test::Listing;
using tupfex_test::Picture;
using tupfex_test::ReadBytes;
using tupfex_test::TempFolder;
using tupfex_test::WriteBytes;

// The exit code with both streams; `status` is -1 when the command did not exit normally.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Reads up to the end of the file. A file that cannot be opened gives an empty text, not an error.
// On a FIFO the call blocks until a writer has opened and closed it.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps spaces and special characters from the shell. The text itself must hold no single quote,
// which would end the quoting.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs tupfex with `arguments` (quoted for the shell) and no display to open a window on,
// with the variables `environment` ("NAME=VALUE ...") set; English unless they say otherwise.
Outcome RunTupfex(const TempFolder& scratch, const std::string& arguments,
                  const std::string& environment = "") {
  // `env` applies its assignments from left to right and the last one wins, so a LANGUAGE=de in
  // `environment` replaces the LANGUAGE=en set before it.
  std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 LANGUAGE=en " +
      environment + " ";
  command += Quoted(TUPFEX_BINARY);
  command += " " + arguments;
  // The streams go to files in `scratch`, overwritten by the next run. Tests keep their bitmaps in
  // a second folder, so that its listing shows just what tupfex left there.
  command += " >" + Quoted((scratch / "out").string());
  command += " 2>" + Quoted((scratch / "err").string());
  // std::system waits for the command and returns a wait status, which has to be unpacked before
  // it can be compared with an exit code.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(scratch / "out"),
          Slurp(scratch / "err")};
}

TEST(TupfexCommandLine, CleansTheFileAndPrintsTheCount) {
  TempFolder scratch;
  TempFolder maps;
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAAA", "ABAA", "AACA", "AAAA"})));
  // The path below goes through `sub/..`, which the system resolves only if `sub` exists.
  fs::create_directory(maps / "sub");

  const Outcome run =
      RunTupfex(scratch, Quoted((maps / "sub/../karte.bmp").string()), "LANGUAGE=de");

  EXPECT_EQ(run.status, 0) << run.err;
  // The dots at (1, 1) and (2, 2) touch at a corner but differ in colour, so each counts as an
  // error of its own.
  EXPECT_EQ(run.out, "2 Ein-Pixel-Fehler bereinigt.\n");
  // The file written, whole and without the detour, on standard error.
  EXPECT_EQ(run.err, (maps / "bitmap_new.bmp").string() + "\n");
  EXPECT_EQ(ReadBytes(maps / "bitmap_new.bmp"), Bmp24(Picture({"AAAA", "AAAA", "AAAA", "AAAA"})));
}

TEST(TupfexCommandLine, WritesTheOutputNamedByDashO) {
  TempFolder scratch;
  TempFolder maps;
  const auto painted = Bmp24(Picture({"AAAA", "ABAA", "AAAA"}));
  const auto cleaned = Bmp24(Picture({"AAAA", "AAAA", "AAAA"}));
  WriteBytes(maps / "karte.bmp", painted);
  fs::create_directory(maps / "out");
  // Before or after the input; two runs in one folder no longer overwrite each other.
  const struct {
    std::string arguments;
    std::string output;
  } cases[] = {
      {"-o " + Quoted((maps / "out/first.bmp").string()) + " " +
           Quoted((maps / "karte.bmp").string()),
       "out/first.bmp"},
      {Quoted((maps / "karte.bmp").string()) + " -o " + Quoted((maps / "second.bmp").string()),
       "second.bmp"},
  };
  // With -o the path on standard error is the one that was named, and the input and the default
  // output name stay untouched, as the checks after the loop show.
  for (const auto& c : cases) {
    const Outcome run = RunTupfex(scratch, c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(maps / c.output), cleaned) << c.output;
    EXPECT_EQ(run.err, (maps / c.output).string() + "\n");
  }
  EXPECT_EQ(ReadBytes(maps / "karte.bmp"), painted);
  EXPECT_FALSE(fs::exists(maps / "bitmap_new.bmp"));
}

// The output goes where it is named, as the compile's outputs do: into standard
// output's file, into a FIFO, to a device behind a link; none is replaced by a file.
TEST(TupfexCommandLine, AnOutputThatIsNoPlainFileIsWrittenWhereItStands) {
  TempFolder scratch;
  TempFolder maps;
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAAA", "ABAA", "AAAA"})));
  const auto cleaned = Bmp24(Picture({"AAAA", "AAAA", "AAAA"}));
  const std::string bytes(cleaned.begin(), cleaned.end());
  const std::string input = Quoted((maps / "karte.bmp").string());

  Outcome run = RunTupfex(scratch, input + " -o /dev/stdout");
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output is a file in `scratch` here and takes both the bitmap and the count. Replacing
  // that file or starting it anew would lose one of the two.
  EXPECT_TRUE(run.out.starts_with(bytes)) << "the bitmap, then the count";
  EXPECT_GT(run.out.size(), bytes.size());

  fs::create_symlink("/dev/null", maps / "null.bmp");
  run = RunTupfex(scratch, input + " -o " + Quoted((maps / "null.bmp").string()));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(maps / "null.bmp"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ASSERT_EQ(::mkfifo((maps / "pipe.bmp").c_str(), 0600), 0);
  std::string piped;
  // Opening a FIFO blocks until the other end is opened too, and RunTupfex returns only when
  // tupfex has ended. The reader therefore needs its own thread, started before the run.
  std::thread reader([&] { piped = Slurp(maps / "pipe.bmp"); });
  run = RunTupfex(scratch, input + " -o " + Quoted((maps / "pipe.bmp").string()));
  // The read ends once tupfex closes the pipe; `piped` may be looked at only after the join, as
  // the thread writes it.
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(piped, bytes);
  EXPECT_TRUE(fs::is_fifo(maps / "pipe.bmp"));
  // Neither a bitmap_new.bmp nor a temporary file was left beside the three.
  EXPECT_EQ(Listing(maps.Path()), (std::vector<std::string>{"karte.bmp", "null.bmp", "pipe.bmp"}));
}

TEST(TupfexCommandLine, TheCountFollowsTheSystemLanguage) {
  TempFolder scratch;
  TempFolder maps;
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAA", "ABA", "AAA"})));
  // LC_ALL outranks LC_MESSAGES, which outranks LANG, and RunTupfex presets LC_ALL and LANGUAGE.
  // The cases that test LANG therefore blank the others first. A regional variant such as de_AT
  // gets German, and French, which has no text of its own here, falls back to English.
  const struct {
    std::string environment;
    std::string out;
  } cases[] = {
      {"LANGUAGE=de", "1 Ein-Pixel-Fehler bereinigt.\n"},
      {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=de_AT.UTF-8", "1 Ein-Pixel-Fehler bereinigt.\n"},
      {"LANGUAGE=en_GB", "One-pixel errors repainted: 1.\n"},
      {"LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C.UTF-8", "One-pixel errors repainted: 1.\n"},
      {"LANGUAGE=fr", "One-pixel errors repainted: 1.\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunTupfex(scratch, Quoted((maps / "karte.bmp").string()), c.environment);
    EXPECT_EQ(run.status, 0) << c.environment << run.err;
    EXPECT_EQ(run.out, c.out) << c.environment;
  }
}

TEST(TupfexCommandLine, HelpVersionAndUsageErrors) {
  TempFolder scratch;
  // Wrong usage ends with 2, unlike the 1 for a bitmap that cannot be loaded. The test creates no
  // a.bmp or b.bmp: the command line is rejected before any file matters. The '' in the second -o
  // case reaches tupfex as an empty argument.
  const struct {
    std::string arguments;
    int status;
    std::string out;  // standard output begins with this
    std::string err;  // standard error holds this
  } cases[] = {
      {"--help", 0, "Usage: tupfex [-o OUTPUT] [FILE]\n", ""},
      {"-h", 0, "Usage: tupfex", ""},
      {"--version", 0, "tupfex version ", ""},
      {"-o", 2, "", "option '-o' needs a file name"},
      {"-o '' a.bmp", 2, "", "option '-o' needs a file name"},
      {"-o x.bmp", 2, "", "option '-o' goes with a FILE"},
      {"a.bmp b.bmp", 2, "", "'b.bmp'"},
      {"--colour", 2, "", "unknown option '--colour'"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunTupfex(scratch, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    // Comparing the beginning alone leaves the version number and the rest of the help text free
    // to change.
    EXPECT_TRUE(run.out.starts_with(c.out)) << c.arguments << ": " << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << ": " << run.err;
    // The search above cannot notice extra output, so successful runs are also held to a silent
    // standard error.
    if (c.status == 0) {
      EXPECT_EQ(run.err, "") << c.arguments;
    }
  }
}

TEST(TupfexCommandLine, ReportsBadInputOnStandardErrorAndWritesNothing) {
  TempFolder scratch;
  TempFolder maps;
  WriteBytes(maps / "notes.bmp", {'n', 'o', 't', 'e', 's'});
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"notes.bmp", "tupfex: Cannot load bitmap \"" + (maps / "notes.bmp").string() +
                        "\": it is not a BMP file.\n"},
      {"missing.bmp", "tupfex: Cannot load bitmap \"" + (maps / "missing.bmp").string() +
                          "\": No such file or directory.\n"},
  };
  // One file exists but is no bitmap, the other is missing; both end with 1 and exactly one line
  // on standard error.
  for (const auto& c : cases) {
    const Outcome run = RunTupfex(scratch, Quoted((maps / c.file).string()));
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
    EXPECT_EQ(run.err, c.message) << c.file;
  }
  // No bitmap_new.bmp appeared, not even an empty one.
  EXPECT_EQ(Listing(maps.Path()), (std::vector<std::string>{"notes.bmp"}));
}

TEST(TupfexCommandLine, WithoutADisplaySaysHowToCleanWithoutAWindow) {
  TempFolder scratch;
  const std::string expected =
      "tupfex: no display to open the window on; to clean a bitmap without a window, run "
      "`tupfex FILE`\n";
  // No display named at all, and one named that nobody serves.
  for (const std::string display : {"", "DISPLAY=:97 "}) {
    // Put together by hand, as this run has no file argument and leaves the language variables
    // alone. `display` brings its own trailing space, which separates the assignment from the
    // program's name.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display +
                                Quoted(TUPFEX_BINARY) + " >" + Quoted((scratch / "out").string()) +
                                " 2>" + Quoted((scratch / "err").string());
    const int status = std::system(command.c_str());
    // Qt on its own aborts when it cannot reach a display, so tupfex has to end in an orderly way
    // before that. Depending on the shell, an abort shows here or as a status above 128, which the
    // next check catches.
    ASSERT_TRUE(WIFEXITED(status)) << display << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1) << display;
    // An exact match, so warnings from Qt on the same stream would fail the test as well.
    EXPECT_EQ(Slurp(scratch / "err"), expected) << display;
    EXPECT_EQ(Slurp(scratch / "out"), "");
  }
}

}  // namespace
