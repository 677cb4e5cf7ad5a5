#include "scripts/colour_tables.h"

#include <string>

#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

// The comment behind a record is skipped by one line read of this many
// characters, its line end included.
constexpr std::size_t kCommentRead = 99;

// What stands at the reader's position, for a message.
std::string quoted_rest(const TextReader& in) {
  std::string_view rest = in.rest_of_line();
  if (rest.size() > 30) rest = rest.substr(0, 30);
  return "\"" + std::string(rest) + "\"";
}

// Skips the rest of the current line the way a record's comment is skipped. A
// rest longer than one comment read is skipped to its line end as well (so its
// tail is not taken for the next record), with a warning if asked for.
void skip_rest_of_line(TextReader& in, bool warn_if_long) {
  std::string text;
  in.read_line(kCommentRead, &text);
  if (text.empty() || text.back() == '\n' || in.at_end()) return;
  const int line = in.line();
  bool printable_rest = false;
  for (int c = in.get_char(); c >= 0 && c != '\n'; c = in.get_char())
    if (!is_c_space(c)) printable_rest = true;
  if (warn_if_long && printable_rest)
    in.warn(line, "T015", [] {
      return "comment longer than " + std::to_string(kCommentRead - 1) +
             " characters; the rest of the line is skipped";
    });
}

}  // namespace

std::vector<ColorRule> read_colour_list(TextReader& in, std::vector<int>* lines) {
  std::vector<ColorRule> list;
  for (;;) {
    ColorRule rule;
    in.skip_space();
    const int line = in.line();
    const Scan first = in.read_hex(rule.colour);
    if (first == Scan::eof) break;
    if (first == Scan::no_number) {
      in.warn(line, hash_colour_or(in.rest_of_line(), "T027"), [&] {
        return "expected a hexadecimal colour at the start of a record, read " + quoted_rest(in) +
               "; line skipped";
      });
      skip_rest_of_line(in, false);
      continue;
    }
    Scan s = in.read_dec(rule.group);
    if (s == Scan::ok) s = in.read_dec(rule.min_z);
    if (s == Scan::ok) s = in.read_dec(rule.max_z);
    if (s == Scan::eof) {
      in.warn(line, "T008", "the file ends in the middle of a record; the record is dropped");
      break;
    }
    if (s == Scan::no_number) {
      in.warn(in.line(), hash_colour_or(in.rest_of_line(), "T026"), [&] {
        return "a record holds a colour and three decimal numbers (group, lowest and highest "
               "altitude), read " +
               quoted_rest(in) + "; record dropped";
      });
      skip_rest_of_line(in, false);
      continue;
    }
    skip_rest_of_line(in, true);
    in.note_record(line, rule.colour);
    list.push_back(rule);
    if (lines) lines->push_back(line);
  }
  return list;
}

ColourTables read_colour_tables(TableText area, TableText coast, ColourTableLines* lines) {
  // The coast reader ends last, as it did when the coast table was opened first.
  TextReader coast_in(coast);
  TextReader area_in(area);
  ColourTables tables;
  tables.area = read_colour_list(area_in, lines ? &lines->area : nullptr);
  tables.coast = read_colour_list(coast_in, lines ? &lines->coast : nullptr);
  return tables;
}

ColourTables read_colour_tables(const std::filesystem::path& scripts_dir, ColourTableLines* lines) {
  const TableFile coast(scripts_dir, table_file(Table::color_coast));
  const TableFile area(scripts_dir, table_file(Table::color_area));
  return read_colour_tables(area.text(), coast.text(), lines);
}

}  // namespace terravel
