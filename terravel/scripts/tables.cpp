/*
 * Drives the reading of the rule tables from one list, kRuleTables, which ties a file name to its
 * use bits and its reader. table_paths and read_rule_tables walk that list in order with the same
 * bit test, so the paths named and the tables read follow one source. A reader fills its own field
 * of RuleTables, and the matching field of RuleTableLines when lines are wanted.
 */
#include "scripts/tables.h"

namespace terravel {

namespace {

// The part of `lines` for one table, or null when no lines are wanted.
template <typename T>
T* lines_of(RuleTableLines* lines, T RuleTableLines::*member) {
  // The null test must come first: applying a member pointer to a null `lines` is undefined.
  return lines ? &(lines->*member) : nullptr;
}

}  // namespace

// The order decides which missing table is reported first, since the first reader to throw ends
// the run. An entry added here needs kTableCount raised as well; a count too high would leave a
// zeroed entry that matches no use.
constinit const std::array<RuleTableEntry, kTableCount> kRuleTables = {{
    {Table::items, "items.txt", kEveryCompile,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.items = read_item_table(dir, lines_of(l, &RuleTableLines::items));
     }},
    {Table::color_coast, "color_coast.txt", kEveryCompile | kColourExtraction,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.colours = read_colour_tables(dir, lines_of(l, &RuleTableLines::colours));
     }},
    {Table::color_area, "color_area.txt", kEveryCompile | kColourExtraction, nullptr},
    {Table::color_mntn, "color_mntn.txt", kEveryCompile | kColourExtraction,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.mountains = read_mountain_table(dir, lines_of(l, &RuleTableLines::mountains));
     }},
    {Table::texture_area, "texture_area.txt", kEveryCompile | kColourExtraction,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.groups = read_texture_groups(dir, lines_of(l, &RuleTableLines::groups));
     }},
    {Table::ite_tex_coast, "ite_tex_coast.txt", kFullCompile,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.coast_rules = read_coast_rules(dir, lines_of(l, &RuleTableLines::coast_rules));
     }},
    {Table::texture_smooth, "texture_smooth.txt", kFullCompile | kColourExtraction,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.texture_smooth =
           read_texture_smooth_rules(dir, lines_of(l, &RuleTableLines::texture_smooth));
     }},
    {Table::items_smooth, "items_smooth.txt", kFullCompile,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.items_smooth = read_items_smooth_rules(dir, lines_of(l, &RuleTableLines::items_smooth));
     }},
    {Table::texture_cliff, "texture_cliff.txt", kFullCompile,
     [](const std::filesystem::path& dir, RuleTables& t, RuleTableLines* l) {
       t.cliffs = read_cliff_table(dir, lines_of(l, &RuleTableLines::cliffs));
     }},
}};

// Matches on the table field and not on the position, so the enum and the list need not share an
// order.
const RuleTableEntry& table_entry(Table table) {
  for (const RuleTableEntry& entry : kRuleTables)
    if (entry.table == table) return entry;
  return kRuleTables.front();  // not reached: every table has its entry
}

// Tests the use bits alone, so color_area.txt is listed although it has no reader. For
// kColourExtraction the result is color_coast, color_area, color_mntn, texture_area and
// texture_smooth. Whether the files exist is not checked.
std::vector<std::filesystem::path> table_paths(const std::filesystem::path& scripts_dir,
                                               unsigned use) {
  std::vector<std::filesystem::path> paths;
  for (const RuleTableEntry& entry : kRuleTables)
    if (entry.use & use) paths.push_back(scripts_dir / entry.file);
  return paths;
}

// Tables outside `use` stay default-constructed. The bits do not imply one another: kFullCompile
// alone reads four tables, and only kEveryCompile | kFullCompile reads them all.
RuleTables read_rule_tables(const std::filesystem::path& scripts_dir, unsigned use) {
  RuleTables tables;
  for (const RuleTableEntry& entry : kRuleTables)
    if ((entry.use & use) && entry.read) entry.read(scripts_dir, tables, nullptr);
  return tables;
}

}  // namespace terravel
