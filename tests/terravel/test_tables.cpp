// The list of the rule tables: which tables each job reads, the order in which
// the compile opens them, and that every reader fills its own part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "scripts/colour_tokens.h"
#include "scripts/tables.h"
#include "test_support.h"

namespace terravel {
namespace {

using testing::TempDir;

// One small table of each kind, in the order the compile opens them.
const std::vector<std::pair<std::string, std::string>> kWorldTables = {
    {"items.txt", "Items\n/ block\n112233\n5 0C0 0 0 0 0 /\n"},
    {"color_coast.txt", "445566 1 0 0\n778899 1 0 0\n"},
    {"color_area.txt", "112233 1 0 0\n"},
    {"color_mntn.txt", "Rock\n112233 1 0\n0\n1-2\n2-3\n3-4\n4-5\n5-6\n6-7\n7-8\n"},
    {"texture_area.txt", "\nGrass\n1 2 0A8 0A9\n"},
    {"ite_tex_coast.txt",
     "Coast\n--\n445566 0\n0 0 0 0 0 0 0 0 0 0 0 0\n112233\n0\n"
     "0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8 0A8\n--\n"},
    {"texture_smooth.txt", "Border\n--\n112233\n445566\n0\n0 0 0 0 0 0 0 0 0 0 0 0A9\n--\n"},
    {"items_smooth.txt", "Shore\n--\n778899\n0 0 0 0 0 0 0 0 0 0 0 0C1\n--\n"},
    {"texture_cliff.txt", "Cliffs\n0601 0602 0603 112233\n--\n/ group 0\n445566 445566 0610 0 0\n"},
};

std::vector<std::string> names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(RuleTables, EachJobReadsItsTablesInTheCompilesOrder) {
  std::vector<std::string> all;
  for (const auto& [name, text] : kWorldTables) all.push_back(name);
  EXPECT_EQ(names(table_paths("scripts", kEveryCompile | kFullCompile)), all);
  EXPECT_EQ(names(table_paths("scripts", kEveryCompile)),
            (std::vector<std::string>{"items.txt", "color_coast.txt", "color_area.txt",
                                      "color_mntn.txt", "texture_area.txt"}));
  EXPECT_EQ(names(table_paths("scripts", kColourExtraction)),
            (std::vector<std::string>{"color_coast.txt", "color_area.txt", "color_mntn.txt",
                                      "texture_area.txt", "texture_smooth.txt"}));
  EXPECT_EQ(table_paths("scripts", kColourExtraction).front(),
            std::filesystem::path("scripts/color_coast.txt"));
  for (const RuleTableEntry& entry : kRuleTables) EXPECT_EQ(table_file(entry.table), entry.file);
}

TEST(RuleTables, TheCompileStopsAtTheFirstMissingTableInItsOrder) {
  TempDir dir;
  for (const auto& [name, text] : kWorldTables) {
    try {
      read_rule_tables(dir.path(), kEveryCompile | kFullCompile);
      ADD_FAILURE() << "no error while " << name << " is missing";
    } catch (const MissingTable& e) {
      EXPECT_EQ(e.what(), "\nError: Can't open " + name + ".");
      EXPECT_EQ(e.file(), dir / name);
    }
    dir.write(name, text);
  }
}

TEST(RuleTables, EveryReaderFillsItsOwnPart) {
  TempDir dir;
  for (std::size_t i = 0; i < 5; ++i) dir.write(kWorldTables[i].first, kWorldTables[i].second);
  // Statics mode 3 reads none of the tables only the map needs.
  RuleTables t = read_rule_tables(dir.path(), kEveryCompile);
  EXPECT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.colours.coast.size(), 2u);
  EXPECT_EQ(t.colours.area.size(), 1u);
  EXPECT_EQ(t.mountains.size(), 1u);
  EXPECT_EQ(t.groups.groups.size(), 1u);
  EXPECT_TRUE(t.coast_rules.empty());
  EXPECT_TRUE(t.texture_smooth.empty());
  EXPECT_TRUE(t.items_smooth.empty());
  EXPECT_EQ(t.cliffs.cliff_colour, 0);

  for (const auto& [name, text] : kWorldTables) dir.write(name, text);
  t = read_rule_tables(dir.path(), kEveryCompile | kFullCompile);
  EXPECT_EQ(t.coast_rules.size(), 1u);
  EXPECT_EQ(t.texture_smooth.size(), 1u);
  EXPECT_EQ(t.items_smooth.size(), 1u);
  EXPECT_EQ(t.cliffs.cliff_colour, 0x112233);
  EXPECT_EQ(t.cliffs.groups[0].size(), 1u);
}

struct Findings : DiagnosticSink {
  std::vector<Finding> all;
  void report(const Finding& f) override { all.push_back(f); }
};

// Binary content in a table (here on its second line) takes the error path of a table that
// cannot be opened, after an error at the byte's line: read as text it would become records of
// colour 000000. Bytes a text may hold (a Latin-1 letter, the end-of-file mark 1A) are no error.
TEST(RuleTables, ATableWithBinaryContentIsAnErrorAtItsLine) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string("\0\0\0\0", 4), "a NUL byte at byte "},
      {"\x01", "the control character 01 at byte "},
  };
  for (const auto& [name, text] : kWorldTables) {
    for (const auto& [garbage, message] : cases) {
      SCOPED_TRACE(name);
      TempDir dir;
      for (const auto& [n, t] : kWorldTables) dir.write(n, t);
      const std::size_t line_end = text.find('\n');
      dir.write(name, text.substr(0, line_end + 1) + garbage + text.substr(line_end + 1));
      Findings findings;
      const ScopedSink scoped(findings);
      EXPECT_THROW(read_rule_tables(dir.path(), kEveryCompile | kFullCompile), MissingTable);
      ASSERT_EQ(findings.all.size(), 1u);
      EXPECT_EQ(findings.all[0].file, (dir / name).string());
      EXPECT_EQ(findings.all[0].line, 2);
      EXPECT_EQ(findings.all[0].severity, Severity::error);
      EXPECT_EQ(findings.all[0].message.rfind(message + std::to_string(line_end + 1), 0), 0u)
          << findings.all[0].message;
    }
  }
  TempDir dir;
  for (const auto& [n, t] : kWorldTables) dir.write(n, t);
  dir.write("color_area.txt", "112233 1 0 0 caf\xE9\n\x1A");
  Findings findings;
  const ScopedSink scoped(findings);
  EXPECT_EQ(read_rule_tables(dir.path(), kEveryCompile | kFullCompile).colours.area.size(), 1u);
}

// Garbage read after a table's reading went out of step becomes records, among them records
// for colour 000000, which cover every unpainted cell: the first of those is reported at its
// line, and at the end of the file one finding says how many records were read from the shift
// on and for which colours.
TEST(RuleTables, RecordsReadOutOfStepAreToldWithTheirColours) {
  const std::string long_text(120, 'q');
  const struct {
    const char* table;
    std::string text;
    int shift_line, black_line;
    const char* tally;
  } cases[] = {
      {"items.txt",
       "Items\n/ " + long_text +
           "\n0\n5 0C0 0 0 0 0\n/ b\nAB12\n5 0C0 0 0 0 0\n/ b\n0\n5 0C0 0 0 0 0 /\n",
       2, 2, "3 records were read out of step from here on, for colours 000000, 000005"},
      {"items_smooth.txt",
       "Shore\n--\n778899\n0 0 0 0 0 0 0 0 0 0 0 0C1\n--\n" + long_text +
           "\n--\n0\n0 0 0 0 0 0 0 0 0 0 0 0C1\n--\nS\n--\n0A1\n0 0 0 0 0 0 0 0 0 0 0 0C1\n--\n",
       6, 6, "2 records were read out of step from here on, for colour 000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    TempDir dir;
    for (const auto& [n, t] : kWorldTables) dir.write(n, t);
    dir.write(c.table, c.text);
    Findings findings;
    {
      const ScopedSink scoped(findings);
      read_rule_tables(dir.path(), kEveryCompile | kFullCompile);
    }
    std::vector<Finding> in_file;
    for (Finding f : findings.all) {
      complete_finding(f);
      if (f.file == (dir / c.table).string()) in_file.push_back(f);
    }
    ASSERT_EQ(in_file.size(), 3u);
    EXPECT_TRUE(in_file[0].shift);
    EXPECT_EQ(in_file[0].line, c.shift_line);
    EXPECT_EQ(in_file[1].code, "T030");
    EXPECT_EQ(in_file[1].line, c.black_line);
    EXPECT_EQ(in_file[2].code, "T029");
    EXPECT_EQ(in_file[2].line, c.shift_line);
    EXPECT_EQ(in_file[2].message, c.tally);
  }
}

// Every reader is linear in its input: a line of 10 MB in any table is read at once. (Were a
// reader quadratic in a line's length, this test would run for hours, not seconds.)
TEST(RuleTables, AVeryLongLineInAnyTableIsReadInOnePass) {
  const std::string lines[] = {std::string(10 << 20, 'z'), [] {
                                 std::string numbers;
                                 while (numbers.size() < (10 << 20)) numbers += "7F 1, ";
                                 return numbers;
                               }()};
  for (const std::string& line : lines) {
    for (const auto& [name, text] : kWorldTables) {
      SCOPED_TRACE(name);
      TempDir dir;
      for (const auto& [n, t] : kWorldTables) dir.write(n, t);
      dir.write(name, text + line + "\n" + text);
      Findings findings;
      const ScopedSink scoped(findings);
      read_rule_tables(dir.path(), kEveryCompile | kFullCompile);
      ColourTokens tokens;
      read_colour_tokens(tokens, dir.path());
      EXPECT_LE(findings.all.size(), 200u);
    }
  }
}

}  // namespace
}  // namespace terravel
