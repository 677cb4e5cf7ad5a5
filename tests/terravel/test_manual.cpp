// The man page and the shell completions are written from the command table:
// every command and option of the table must reach each of them, and each
// option must be in the help its command prints.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/command_line.h"
#include "app/cli/manual.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

// Every word a user types from the table: command names, options and aliases.
std::vector<std::string> table_words() {
  std::vector<std::string> words;
  auto add_flags = [&](const std::vector<cli::Flag>& flags) {
    for (const cli::Flag& f : flags) {
      words.push_back(f.name);
      if (*f.alias) words.push_back(f.alias);
    }
  };
  add_flags(cli::global_flags());
  for (const cli::Command& c : cli::commands()) {
    words.push_back(c.name);
    add_flags(c.flags);
  }
  return words;
}

TEST(Manual, EveryCommandAndOptionReachesTheManPageAndEachCompletion) {
  std::string man = manual::render_man_page(manual::terravel_man_page());
  // roff writes a hyphen as \-; the page as read has plain hyphens.
  for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.erase(at, 1);
  const struct {
    const char* name;
    std::string text;
  } outputs[] = {{"man page", man},
                 {"bash", manual::bash_completion()},
                 {"zsh", manual::zsh_completion()},
                 {"fish", manual::fish_completion()}};
  for (const auto& output : outputs) {
    for (const std::string& word : table_words()) {
      // fish names options without their dashes (-l statics, -s q).
      std::string wanted = word;
      if (std::string(output.name) == "fish") wanted.erase(0, wanted.find_first_not_of('-'));
      EXPECT_NE(output.text.find(wanted), std::string::npos) << output.name << " lacks " << word;
    }
  }
  for (const char* section : {"EXIT STATUS", "ENVIRONMENT", "TERRAVEL_SEED", "TERRAVEL_THREADS",
                              "FILES", "config.dat", "bmp/karte.bmp"})
    EXPECT_NE(man.find(section), std::string::npos) << section;
}

TEST(Manual, EveryOptionOfTheTableIsInItsCommandsHelp) {
  for (const cli::Command& c : cli::commands()) {
    const std::string help = cli::command_help(c);
    for (const cli::Flag& f : c.flags) {
      EXPECT_NE(help.find(std::string(f.name) + (*f.values ? " " + std::string(f.values) : "")),
                std::string::npos)
          << c.name << " " << f.name;
      if (*f.alias) {
        EXPECT_NE(help.find(std::string(f.alias) + ", "), std::string::npos) << f.alias;
      }
    }
  }
  const std::string help = cli::main_help();
  for (const cli::Flag& f : cli::global_flags())
    EXPECT_NE(help.find(f.name), std::string::npos) << f.name;
}

// The help texts as the program prints them, pinned by checksum (FNV-1a): a
// help text changes only on purpose, and then its figure here with it.
TEST(Manual, HelpTextsAreAsPinned) {
  auto checksum = [](const std::string& text) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
  };
  const std::vector<std::pair<std::string, std::uint64_t>> pinned = {
      {"", 15813867641362486055ULL},
      {"compile", 1489461375215287501ULL},
      {"extract-karte", 4537688989762065175ULL},
      {"extract-mapz", 1346328678040869970ULL},
      {"check", 15717536266719681450ULL},
      {"explain", 10204397892792166017ULL},
      {"diff", 13157749626397002207ULL},
      {"palette", 13489657161262679489ULL},
      {"view", 5397721533821989913ULL},
      {"watch", 7134454386347392563ULL},
      {"new", 3541912762493426003ULL},
      {"help", 16533554104768381643ULL},
  };
  std::vector<std::pair<std::string, std::uint64_t>> printed = {{"", checksum(cli::main_help())}};
  for (const cli::Command& c : cli::commands())
    printed.emplace_back(c.name, checksum(cli::command_help(c)));
  ASSERT_EQ(printed.size(), pinned.size());
  for (std::size_t i = 0; i < pinned.size(); ++i) {
    EXPECT_EQ(printed[i].first, pinned[i].first);
    EXPECT_EQ(printed[i].second, pinned[i].second)
        << "'" << printed[i].first << "': " << printed[i].second << "ULL";
  }
}

// Runs the bash completion on the words of `line` (the cursor after its last
// word) in `dir`; what it offers, one per line.
std::string complete_in_bash(const TempDir& dir, const std::string& line) {
  dir.write("completion.bash", manual::bash_completion());
  const std::string script =
      "cd '" + dir.path().string() + "' && . ./completion.bash && COMP_WORDS=(" + line +
      ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _terravel && printf '%s\\n' "
      "\"${COMPREPLY[@]}\" | sort";
  dir.write("run.sh", script);
  const std::string command = "bash '" + (dir / "run.sh").string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

TEST(Manual, BashCompletesCommandsOptionsAndValues) {
  TempDir dir;
  dir.write("worlds/old/config.dat", "x\n");
  dir.write("notes.txt", "x\n");
  const struct {
    std::string line;  // the words, the last one being completed
    std::string offers;
  } cases[] = {
      {"terravel pal", "palette\n"},
      {"terravel --v", "--version\n"},
      {"terravel compile --sta", "--statics\n"},
      {"terravel compile --statics ''", "1\n2\n3\n"},
      {"terravel compile --factor 10 ext", "extract-karte\nextract-mapz\n"},
      {"terravel palette --format ''", "act\ngpl\ntxt\n"},
      {"terravel -C wor", "worlds\n"},
      {"terravel -C . diff worlds/", "worlds/old\n"},
      {"terravel help ch", "check\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete_in_bash(dir, c.line), c.offers) << c.line;
}

}  // namespace
}  // namespace terravel
