// The program run from a script: `tupfex FILE.bmp`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tupfex_test_support.h"

namespace {

namespace fs = std::filesystem;
using tupfex_test::Bmp24;
using tupfex_test::Listing;
using tupfex_test::Picture;
using tupfex_test::ReadBytes;
using tupfex_test::TempFolder;
using tupfex_test::WriteBytes;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs tupfex with `arguments` (quoted for the shell) and no display to open a window on.
Outcome RunTupfex(const TempFolder& scratch, const std::string& arguments) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  command += Quoted(TUPFEX_BINARY);
  command += " " + arguments;
  command += " >" + Quoted((scratch / "out").string());
  command += " 2>" + Quoted((scratch / "err").string());
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(scratch / "out"),
          Slurp(scratch / "err")};
}

TEST(TupfexCommandLine, CleansTheFileAndPrintsTheCount) {
  TempFolder scratch;
  TempFolder maps;
  WriteBytes(maps / "karte.bmp", Bmp24(Picture({"AAAA", "ABAA", "AACA", "AAAA"})));

  const Outcome run = RunTupfex(scratch, Quoted((maps / "karte.bmp").string()));

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "2 Ein-Pixel-Fehler bereinigt.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadBytes(maps / "bitmap_new.bmp"), Bmp24(Picture({"AAAA", "AAAA", "AAAA", "AAAA"})));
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
  for (const auto& c : cases) {
    const Outcome run = RunTupfex(scratch, Quoted((maps / c.file).string()));
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "") << c.file;
    EXPECT_EQ(run.err, c.message) << c.file;
  }
  EXPECT_EQ(Listing(maps.Path()), (std::vector<std::string>{"notes.bmp"}));
}

TEST(TupfexCommandLine, WithoutADisplaySaysHowToCleanWithoutAWindow) {
  TempFolder scratch;
  const std::string expected =
      "tupfex: no display to open the window on; to clean a bitmap without a window, run "
      "`tupfex FILE`\n";
  // No display named at all, and one named that nobody serves.
  for (const std::string display : {"", "DISPLAY=:97 "}) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display +
                                Quoted(TUPFEX_BINARY) + " >" + Quoted((scratch / "out").string()) +
                                " 2>" + Quoted((scratch / "err").string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << display << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1) << display;
    EXPECT_EQ(Slurp(scratch / "err"), expected) << display;
    EXPECT_EQ(Slurp(scratch / "out"), "");
  }
}

}  // namespace
