// The list of the rule tables: which tables each job reads, the order in which
// the compile opens them, and that every reader fills its own part.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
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

}  // namespace
}  // namespace terravel
