#include "scripts/cliff_table.h"

#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

// A hexadecimal number of a record; one that cannot be read puts the reading
// out of step. False at the end of the file.
bool read_number(TextReader& in, std::int32_t& value) {
  const Scan s = in.read_hex(value);
  if (s == Scan::no_number && !in.shifted())
    in.warn_shift(in.line(), hash_colour_or(in.rest_of_line(), "T025"), [&] {
      return "expected a hexadecimal number, read \"" + std::string(in.rest_of_line()) + "\"";
    });
  return s != Scan::eof;
}

// The character that ends a colour list: a blank with a comma behind it ends
// the list early.
bool continues_list(TextReader& in) {
  const int c = in.get_char();
  if (c == ' ' || c == '\t') {
    const std::string_view rest = in.rest_of_line();
    const auto at = rest.find_first_not_of(" \t");
    if (at != std::string_view::npos && rest[at] == ',')
      in.warn_shift(in.line(), "T003",
                    "a blank before a comma ends the colour list at the value "
                    "before it, and the comma stands in the way of the next value");
  }
  return c == ',';
}

// Reads a list of hexadecimal colours joined by commas: the first value, then
// one more value for every comma that stands directly behind a value. The
// character that ends the list is taken with it. False when the file ends
// inside the list (or before its first value).
bool read_colour_list(TextReader& in, std::vector<std::int32_t>& list) {
  for (;;) {
    std::int32_t value = 0;
    if (!read_number(in, value)) return false;
    list.push_back(value);
    if (!continues_list(in)) return true;
  }
}

// One record line after its first colour. False when the end of the file cuts
// it short.
bool read_record_rest(TextReader& in, std::int32_t first, CliffRecord& rec) {
  rec.colours_a.push_back(first);
  if (continues_list(in) && !read_colour_list(in, rec.colours_a)) return false;
  if (!read_colour_list(in, rec.colours_b)) return false;
  for (std::int32_t* tile : {&rec.tile_1, &rec.tile_2, &rec.tile_3}) {
    if (!read_number(in, *tile)) return false;
    in.check_tile_id(in.line(), *tile);
  }
  const int line = in.line();
  std::string rest;
  in.read_line(99, &rest);
  if (!rest.empty() && rest.back() != '\n' && !in.at_end())
    in.warn_shift(line, "T017",
                  "the text behind a cliff record's tiles holds more than 98 characters");
  return true;
}

}  // namespace

CliffTable read_cliff_table(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  CliffTable table;
  in.read_line(99);
  for (std::int32_t* value :
       {&table.cliff_tile_1, &table.cliff_tile_2, &table.cliff_tile_3, &table.cliff_colour})
    read_number(in, *value);
  for (const std::int32_t tile : {table.cliff_tile_1, table.cliff_tile_2, table.cliff_tile_3})
    in.check_tile_id(in.line(), tile);
  in.read_line(99);  // the rest of line 2
  in.read_line(99);  // line 3

  for (auto& group : table.groups) {
    // The group's header: the rest of the line on which the previous group's
    // records ended (line 4 for group 0).
    if (!in.read_line(99) || in.eof()) break;
    for (;;) {
      // A record begins with a hexadecimal number; any other first character
      // belongs to the next header, even a header that begins with a letter
      // from A to F is read as a record.
      in.skip_space();
      const int line = in.line();
      std::int32_t first = 0;
      const Scan s = in.read_hex(first);
      if (s == Scan::eof) return table;
      if (s == Scan::no_number) break;
      // A record's colour ends at a blank or a comma; a letter behind it
      // marks a header that began with a hexadecimal digit ("Border ...").
      if (const int next = in.peek(); next > ' ' && next != ',')
        in.warn_shift(line, "T028",
                      "a line that begins with a hexadecimal digit is read as a cliff record, "
                      "not as a group header");
      CliffRecord rec;
      if (!read_record_rest(in, first, rec)) {
        in.warn(line, "T008", "the file ends inside this cliff record; it is dropped");
        return table;
      }
      in.note_record(line, rec.colours_a);
      group.push_back(std::move(rec));
      if (lines) lines->push_back(line);
    }
  }
  return table;
}

CliffTable read_cliff_table(const std::filesystem::path& scripts_dir, std::vector<int>* lines) {
  return read_cliff_table(TableFile(scripts_dir, table_file(Table::texture_cliff)).text(), lines);
}

}  // namespace terravel
