#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "scripts/cliff_table.h"
#include "scripts/coast_rules.h"
#include "scripts/colour_tables.h"
#include "scripts/item_table.h"
#include "scripts/mountain_table.h"
#include "scripts/smoothing_tables.h"
#include "scripts/texture_groups.h"

namespace terravel {

// The rule tables of a world, in the folder scripts/.
enum class Table {
  items,
  color_coast,
  color_area,
  color_mntn,
  texture_area,
  ite_tex_coast,
  texture_smooth,
  items_smooth,
  texture_cliff,
};
inline constexpr std::size_t kTableCount = 9;

// Who reads a table (bits; a table may have several).
enum TableUse : unsigned {
  kEveryCompile = 1u << 0,      // every compile
  kFullCompile = 1u << 1,       // only a compile that writes the map (statics mode not 3)
  kColourExtraction = 1u << 2,  // the colour extraction (read_colour_tokens)
};

// What the compile reads of the tables.
struct RuleTables {
  ItemTable items;
  ColourTables colours;
  MountainTable mountains;
  TextureGroups groups;
  CoastRules coast_rules;
  TextureSmoothRules texture_smooth;
  ItemsSmoothRules items_smooth;
  CliffTable cliffs;
};

// The line of each record of RuleTables, for messages about the records.
struct RuleTableLines {
  std::vector<int> items;
  ColourTableLines colours;
  std::vector<int> mountains;
  std::vector<int> groups;
  std::vector<int> coast_rules;
  std::vector<int> texture_smooth;
  std::vector<int> items_smooth;
  std::vector<int> cliffs;
};

// Reads a table from the scripts folder into `tables`, and the line of each
// record into `lines` when it is given; a missing table takes the common error
// path (MissingTable).
using TableReader = void (*)(const std::filesystem::path& scripts_dir, RuleTables& tables,
                             RuleTableLines* lines);

struct RuleTableEntry {
  Table table;
  std::string_view file;  // in scripts/
  unsigned use;           // TableUse bits
  // The compile's reader. color_area.txt has none of its own: the reader of
  // color_coast.txt reads both colour tables (opening color_coast.txt first).
  TableReader read;
};

// Every table, in the order the compile opens them: the one list of the
// tables' files, their readers and who reads them.
extern const std::array<RuleTableEntry, kTableCount> kRuleTables;

const RuleTableEntry& table_entry(Table table);
inline std::string_view table_file(Table table) { return table_entry(table).file; }

// scripts_dir/FILE of every table that one of `use` reads, in the list's order.
std::vector<std::filesystem::path> table_paths(const std::filesystem::path& scripts_dir,
                                               unsigned use);

// Reads every table that one of `use` reads, in the list's order; a missing
// table takes the common error path.
RuleTables read_rule_tables(const std::filesystem::path& scripts_dir, unsigned use);

}  // namespace terravel
