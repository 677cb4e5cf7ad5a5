#include "scripts/coast_rules.h"

#include <string>
#include <utility>

#include "scripts/smoothing_tables.h"
#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

CoastRules read_coast_rules(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  RuleRecordReader r(in);
  CoastRules rules;
  std::string title;
  for (;;) {
    const int title_line = in.line();
    if (!r.free_line(&title)) break;
    warn_blank_title(in, title, title_line);
    CoastRule rule;
    bool item_comma = false, tile_comma = false;
    if (!(r.free_line() && r.hex(rule.own_colour) && r.hex(rule.spare) &&
          r.slots(rule.item_slots, item_comma, false) && r.colour_list(rule.other_colours) &&
          r.hex(rule.mode) && r.slots(rule.tile_slots, tile_comma))) {
      r.drop_cut_short();
      break;
    }
    // Only a non-zero second value of tile slot 11 makes the rest of its line
    // go; a written 0 leaves it to be read as the closing line.
    if (rule.tile_slots[11].second != 0) {
      r.skip_rest_of_line();
    } else if (tile_comma) {
      in.warn_shift(in.line(), "T009",
                    "tile slot 11 has a second value of 0, so the rest of its line "
                    "is read as the closing line");
    }
    in.note_record(title_line, rule.own_colour);
    rules.push_back(std::move(rule));
    if (lines) lines->push_back(title_line);
    r.free_line();  // closing line, may be missing after the last record
  }
  return rules;
}

CoastRules read_coast_rules(const std::filesystem::path& scripts_dir, std::vector<int>* lines) {
  return read_coast_rules(TableFile(scripts_dir, table_file(Table::ite_tex_coast)).text(), lines);
}

}  // namespace terravel
