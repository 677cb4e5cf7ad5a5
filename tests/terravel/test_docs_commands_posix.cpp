// The command lines of the guides (docs/new-world.md, docs/viewer.md) run as written, in
// order: new-world.md's from a home folder of its own, viewer.md's in a checkout whose example
// world was painted and compiled as the build leaves it. The programs are found on PATH by
// their installed names; a command that serves or watches until stopped must print its first
// line (the page's address, its first rebuild) before it is stopped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;

const fs::path kSource = fs::path(TERRAVEL_TEST_DATA).parent_path().parent_path().parent_path();

// The lines of the ```sh blocks of a Markdown file, in order.
std::vector<std::string> shell_lines(const fs::path& doc) {
  std::vector<std::string> lines;
  std::istringstream in(read_text(doc));
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      inside = !inside && line == "```sh";
      continue;
    }
    const std::size_t start = line.find_first_not_of(' ');
    if (inside && start != std::string::npos && line[start] != '#') lines.push_back(line);
  }
  return lines;
}

// Whether a command runs until it is stopped.
bool runs_on(const std::string& line) {
  const std::string command = line.substr(0, line.find('#'));
  return command.find(" view") != std::string::npos ||
         (command.find(" watch") != std::string::npos &&
          command.find("--once") == std::string::npos);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A script that runs `lines` in order from `start` and stops at the first that fails.
std::string script_of(const std::vector<std::string>& lines, const fs::path& start,
                      const fs::path& scratch) {
  std::string s = "set -u\ncd " + quoted(start.string()) + " || exit 1\n";
  const std::string out = quoted((scratch / "running.out").string());
  for (const std::string& line : lines) {
    s += "echo \"$ \"" + quoted(line) + "\n";
    if (runs_on(line)) {
      // Started in the background, stopped once it printed its first line.
      const std::string first = line.find(" view") != std::string::npos
                                    ? "-e 'http://'"
                                    : "-e ' rebuilt: ' -e ' unchanged: '";
      s += "(\n" + line + "\n) > " + out + " 2>&1 &\npid=$!\n";
      s += "i=0; until grep -q " + first + " " + out +
           "; do kill -0 $pid 2>/dev/null || break; i=$((i+1)); [ $i -lt 1800 ] || break; "
           "sleep 0.1; done\n";
      s += "kill -TERM $pid 2>/dev/null; wait $pid; cat " + out + "\n";
      s += "grep -q " + first + " " + out + " || { echo \"never started: \"" + quoted(line) +
           "; exit 1; }\n";
    } else {
      s += line + "\n";
      s += "s=$?; [ $s -eq 0 ] || { echo \"status $s: \"" + quoted(line) + "; exit 1; }\n";
    }
  }
  return s;
}

int run_script(const std::string& script, const fs::path& scratch, std::string& said) {
  const fs::path file = scratch / "guide.sh";
  const fs::path log = scratch / "guide.log";
  std::ofstream(file) << script;
  // The guides' viewer listens on its default port: two runs of this test at once (from two
  // build folders) take turns where flock is at hand.
  const std::string lock = quoted((fs::temp_directory_path() / "terravel-guides.lock").string());
  const std::string command = "{ if command -v flock > /dev/null; then flock " + lock + " sh " +
                              quoted(file.string()) + "; else sh " + quoted(file.string()) +
                              "; fi; } > " + quoted(log.string()) + " 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  said = read_text(log);
  return status;
}

TEST(DocsCommands, TheGuidesRunAsWritten) {
  const fs::path bin_dir = fs::path(TERRAVEL_BINARY).parent_path();
  if (!fs::exists(bin_dir / "tupfex")) GTEST_SKIP() << "tupfex is not built";
  TempDir dir;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  fs::create_symlink(TERRAVEL_BINARY, bin / "terravel");
  fs::create_symlink(bin_dir / "tupfex", bin / "tupfex");
  fs::create_symlink(testing::worldgen_binary(), bin / "terravel-example-world");
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";  // --open finds a browser
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const fs::path home = dir / "home";
  fs::create_directories(home);
  testing::set_environment("HOME", home.c_str());
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  testing::set_environment("PATH", path.c_str());
  testing::set_environment("TERRAVEL_SEED", nullptr);  // as a user runs them: the settings' seed

  // A checkout's example world as the build leaves it: painted and compiled.
  const fs::path checkout = dir / "checkout";
  const fs::path example = checkout / "examples/world";
  testing::copy_example_world(example);
  ASSERT_EQ(testing::run_worldgen("'" + example.string() + "'"), 0);
  ASSERT_EQ(testing::run_terravel_with_args(example, {"--quiet", "compile"}, "", "21").status, 0);

  for (const char* doc : {"docs/new-world.md", "docs/viewer.md"}) {
    const std::vector<std::string> lines = shell_lines(kSource / doc);
    ASSERT_FALSE(lines.empty()) << doc;
    std::string said;
    const fs::path start = doc == std::string("docs/viewer.md") ? checkout : home;
    const int status = run_script(script_of(lines, start, dir.path()), dir.path(), said);
    EXPECT_EQ(status, 0) << doc << ":\n" << said;
  }
}

}  // namespace
}  // namespace terravel
