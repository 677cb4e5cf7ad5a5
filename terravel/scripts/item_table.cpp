#include "scripts/item_table.h"

#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

constexpr std::size_t kLineChars = 99;  // fgets(buf, 100, f)

// Reads the parts of one choice line, up to the character that cannot begin a
// tile id. True when the file ended inside the parts.
bool read_parts(TextReader& in, std::vector<ItemPart>& parts, int choice_line) {
  for (;;) {
    in.skip_space();
    if (in.line() != choice_line && !in.at_end())
      in.warn_shift(choice_line, "T013", [&] {
        return "a choice line without its closing character: its parts run on into line " +
               std::to_string(in.line());
      });
    ItemPart part;
    const Scan s = in.read_hex(part.tile);
    if (s == Scan::eof) return true;
    if (s == Scan::no_number) return false;
    const int line = in.line();
    // A field whose number cannot be read keeps 0; the reading goes on from the
    // character that stopped it.
    auto check = [&](Scan field, const char* what) {
      if (field == Scan::no_number && !in.shifted())
        in.warn_shift(in.line(), hash_colour_or(in.rest_of_line(), "T025"), [&] {
          return std::string("expected ") + what + " of an item part, read \"" +
                 std::string(in.rest_of_line()) + "\"";
        });
    };
    check(in.read_dec(part.z_offset), "the altitude offset (decimal)");
    check(in.read_hex(part.hue), "the hue (hexadecimal)");
    check(in.read_dec(part.dx), "the x offset (decimal)");
    check(in.read_dec(part.dy), "the y offset (decimal)");
    // The statics keep tile ids and hues in 16 bits and altitudes in 8.
    in.check_tile_id(line, part.tile);
    in.check_width(line, part.hue, 16, false, "hue", true);
    in.check_width(line, part.z_offset, 8, true, "altitude offset", false);
    parts.push_back(part);
  }
}

}  // namespace

ItemTable read_item_table(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  ItemTable table;
  std::string rest;
  // A line read that stops short of the line end leaves the rest to be read as numbers.
  auto read_rest = [&](int line, const char* what) {
    in.read_line(kLineChars, &rest);
    if (!rest.empty() && rest.back() != '\n' && !in.at_end())
      in.warn_shift(line, "T017",
                    [&] { return std::string(what) + " holds more than 98 characters"; });
  };
  read_rest(1, "the title line");
  auto push_block = [&](ItemBlock& block, int line) {
    in.note_record(line, block.colour);
    block.out_of_step = in.shifted();
    table.push_back(std::move(block));
    if (lines) lines->push_back(line);
  };
  for (;;) {
    read_rest(in.line(), "a block header");
    if (in.eof()) return table;
    ItemBlock block;
    in.skip_space();
    const int colour_line = in.line();
    if (in.read_hex(block.colour) != Scan::ok) {
      // At most a screen line of what stands there: garbage may hold a block
      // header every 98 characters of one long line.
      in.warn(in.line(), hash_colour_or(in.rest_of_line(), "T014"), [&] {
        return "no colour after the block header, read \"" +
               std::string(in.rest_of_line().substr(0, 80)) + "\"; the block takes colour 0";
      });
    }
    for (;;) {
      ItemChoice choice;
      in.skip_space();
      const int choice_line = in.line();
      if (in.read_dec(choice.weight) != Scan::ok) break;  // next header, or the end
      const bool ended = read_parts(in, choice.parts, choice_line);
      block.choices.push_back(std::move(choice));
      if (ended) {
        push_block(block, colour_line);
        return table;
      }
      read_rest(in.line(), "the text behind a choice");  // the terminator and the rest of the line
    }
    push_block(block, colour_line);
  }
}

ItemTable read_item_table(const std::filesystem::path& scripts_dir, std::vector<int>* lines) {
  return read_item_table(TableFile(scripts_dir, table_file(Table::items)).text(), lines);
}

}  // namespace terravel
