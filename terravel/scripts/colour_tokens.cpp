#include "scripts/colour_tokens.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/progress.h"
#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

// The reads below follow formatted input: a value that cannot be read leaves
// its variable as it was, and the reading goes on from where it stands.
// Comments and free lines are taken by line reads of these lengths (line end
// included), which bound how long they may be.
constexpr std::size_t kRecordRest = 29;  // rest of a colour-table line, a free line
constexpr std::size_t kLead = 4;         // the lead read of a group or mountain record
constexpr std::size_t kRangeLine = 14;   // a line of a mountain record's ranges
constexpr std::size_t kSmoothLine = 24;  // a free line of a smoothing rule
constexpr int kMountainLineReads = 8;    // rest of the top-colour line and seven ranges

// A line read of this reading. A line longer than the read takes leaves its
// rest to be read as what follows: the reading is out of step.
// `lead`: the characters of the line read before, which count towards its limit.
void read_line(TextReader& in, std::size_t max_chars, const char* code, const char* what,
               std::size_t lead = 0) {
  const int line = in.line();
  std::string text;
  in.read_line(max_chars, &text);
  if (!text.empty() && text.back() != '\n' && !in.at_end())
    in.warn_shift(line, code, [&] {
      return std::string(what) + " is longer than the " + std::to_string(lead + max_chars - 1) +
             " characters the colour extraction reads there; it reads the rest of the line as "
             "what follows";
    });
}

// A number of this reading; one that cannot be read puts it out of step.
Scan read_number(TextReader& in, Radix radix, std::int32_t& value, const char* what) {
  const Scan s = scan_integer(in, radix, value);
  // Once out of step nothing more is reported: no message is built either.
  if (s == Scan::no_number && !in.shifted())
    in.warn_shift(in.line(), hash_colour_or(in.rest_of_line(), "T025"), [&] {
      return std::string("the colour extraction expected ") + what + ", read \"" +
             std::string(in.rest_of_line()) + "\"";
    });
  return s;
}

// The four values of a color_area.txt or color_coast.txt line; false at the
// end of the file. Only the colour and the group are kept.
bool read_colour_line(TextReader& in, std::int32_t& colour, std::int32_t& group) {
  if (read_number(in, Radix::hexadecimal, colour, "a colour") == Scan::eof) return false;
  std::int32_t dropped = 0;
  read_number(in, Radix::decimal, group, "a texture group");
  read_number(in, Radix::decimal, dropped, "an altitude");
  read_number(in, Radix::decimal, dropped, "an altitude");
  read_line(in, kRecordRest, "T016", "the comment behind a record");
  return true;
}

// The colour records of color_area.txt, color_coast.txt and color_mntn.txt,
// read one after the other. The colour and the group that a read fills are
// shared by the three tables: a value that cannot be read keeps the one before,
// even from the table before.
class RecordReading {
 public:
  explicit RecordReading(ColourTokens& tokens) : tokens_(tokens), records_(tokens.colour_records) {
    records_.clear();
  }

  void area(TableText text) {
    TextReader in(text);
    while (read_colour_line(in, colour_, group_)) records_.push_back({group_, colour_});
  }

  // Both lines of a coast pair take the pair's first colour, which also joins
  // the coast colour list.
  void coast(TableText text) {
    TextReader in(text);
    for (int count = 0;; ++count) {
      int line = 0;  // where the first pair past the kept ones ends, for the warning
      if (count == 2 * kCoastColourSlots + 1) {
        in.skip_space();
        line = in.line();
      }
      if (!read_colour_line(in, colour_, group_)) break;
      ColourRecord record{group_, colour_};
      if (count % 2 == 1) {
        record.colour = records_.back().colour;
        const int pair = count / 2;
        if (pair < kCoastColourSlots) {
          tokens_.coast_colours[static_cast<std::size_t>(pair)] = record.colour;
        } else if (pair == kCoastColourSlots) {
          in.warn(line, "T018", [] {
            return "more than " + std::to_string(kCoastColourSlots) +
                   " coast pairs; the colour extraction mends no coasts of the later pairs";
          });
        }
      }
      records_.push_back(record);
    }
  }

  void mountains(TableText text) {
    TextReader in(text);
    std::int32_t top = 0, dropped = 0;
    std::string lead;
    for (int line = in.line(); in.read_line(kLead, &lead); line = in.line()) {
      if (lead == "\n" && !in.at_end())
        in.warn_shift(line, "T005",
                      "a blank line between mountain records: the colour extraction reads it "
                      "as the next record's title, and the record one line late");
      read_line(in, kRecordRest, "T007", "a mountain record's title", kLead);
      read_number(in, Radix::hexadecimal, colour_, "a mountain colour");
      read_number(in, Radix::decimal, group_, "a texture group");
      read_line(in, kRecordRest, "T016", "the text behind a mountain record's group");
      read_number(in, Radix::hexadecimal, top, "a top colour");
      if (top != 0) {
        in.get_char();
        read_number(in, Radix::decimal, dropped, "a texture group");
      }
      for (int i = 0; i < kMountainLineReads; ++i)
        read_line(in, kRangeLine, "T016", "a line of a mountain record's altitude ranges");
      records_.push_back({group_, colour_});
    }
  }

 private:
  ColourTokens& tokens_;
  std::vector<ColourRecord>& records_;
  std::int32_t colour_ = 0, group_ = 0;
};

// Colours the tiles of every texture group of texture_area.txt with the colour
// of the first colour record naming the group, or unmapped_group_colour.
void tokens_from_texture_area(ColourTokens& tokens, TableText text) {
  TextReader in(text);
  const std::vector<ColourRecord>& records = tokens.colour_records;
  std::int32_t group = 0, count = 0, id = 0;
  while (in.read_line(kLead)) {
    read_line(in, kRecordRest, "T016", "a group's name line");
    read_number(in, Radix::decimal, group, "a group id");
    const auto record = std::find_if(records.begin(), records.end(),
                                     [&](const ColourRecord& r) { return r.group == group; });
    const std::int32_t colour = record != records.end() ? record->colour : unmapped_group_colour;
    read_number(in, Radix::decimal, count, "a tile count");
    for (std::int32_t i = 0; i < count; ++i) {
      const std::size_t before = in.position();
      const Scan s = in.read_hex(id);
      if (s == Scan::ok) {
        name_tile(tokens, id, colour);
      } else if (s == Scan::eof || in.position() == before) {
        break;  // every further read would fail the same way and change nothing
      }
    }
  }
}

// Colours the tiles of every smoothing rule of texture_smooth.txt with the
// rule's own colour.
void tokens_from_texture_smooth(ColourTokens& tokens, TableText text) {
  TextReader in(text);
  constexpr int kSlots = 12;
  std::int32_t own = 0, other = 0, mode = 0, id = 0;
  // One own and one other colour: a list there puts this reading out of step.
  auto one_colour = [&](std::int32_t& colour, const char* what) {
    read_number(in, Radix::hexadecimal, colour, what);
    if (in.peek() == ',')
      in.warn_shift(in.line(), "T019", [&] {
        return std::string("the colour extraction reads one ") + what +
               " per rule, and this rule lists more";
      });
  };
  std::string free_line;
  while (in.read_line(kSmoothLine, &free_line)) {
    if (free_line.back() != '\n' && !in.at_end())
      in.warn_shift(in.line(), "T016",
                    "a title line is longer than the 23 characters the colour "
                    "extraction reads there; it reads the rest as the next line");
    read_line(in, kSmoothLine, "T016", "a free line");
    one_colour(own, "own colour");
    one_colour(other, "other colour");
    read_number(in, Radix::decimal, mode, "a mode");
    bool last_slot_has_second = false;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (in.read_hex(id) == Scan::ok) name_tile(tokens, id, own);
      const bool comma = in.get_char() == ',';
      if (comma && in.read_hex(id) == Scan::ok) name_tile(tokens, id, own);
      last_slot_has_second = comma;
    }
    if (last_slot_has_second) read_line(in, kSmoothLine, "T016", "the text behind slot 11");
    read_line(in, kSmoothLine, "T016", "a closing line");
  }
}

void say_reading(Table table) {
  say(("SYS|Reading " + std::string(table_file(table)) + "...\n").c_str());
}

// The colour extraction's reading, in its order and with its console lines.
// with_table(table, read) hands the table's text to `read`; a table is only
// read (from its file, for a folder) when the reading comes to it.
template <typename WithTable>
void build_tokens(ColourTokens& tokens, WithTable&& with_table,
                  const std::function<void()>& after_records) {
  reset_colour_tokens(tokens);
  RecordReading records(tokens);
  say("SYS|Read Color Data...\n");
  say_reading(Table::color_area);
  with_table(Table::color_area, [&](TableText text) { records.area(text); });
  say_reading(Table::color_coast);
  with_table(Table::color_coast, [&](TableText text) { records.coast(text); });
  say_reading(Table::color_mntn);
  with_table(Table::color_mntn, [&](TableText text) { records.mountains(text); });
  if (after_records) after_records();
  say_reading(Table::texture_area);
  with_table(Table::texture_area, [&](TableText text) { tokens_from_texture_area(tokens, text); });
  with_table(Table::texture_smooth, [&](TableText text) {
    say_reading(Table::texture_smooth);  // once the file is open
    tokens_from_texture_smooth(tokens, text);
  });
}

}  // namespace

void reset_colour_tokens(ColourTokens& tokens) {
  tokens.token_table.fill(undecided_colour);
  tokens.coast_colours = empty_coast_list();
}

void name_tile(ColourTokens& tokens, std::int32_t id, std::int32_t colour) {
  if (id < 0 || id >= kTokenCount) return;
  std::int32_t& entry = tokens.token_table[static_cast<std::size_t>(id)];
  if (entry == undecided_colour) entry = colour;
}

void read_colour_tokens(ColourTokens& tokens, const ColourTokenTexts& texts,
                        const std::function<void()>& after_records) {
  const auto with_table = [&](Table table, const auto& read) {
    switch (table) {
      case Table::color_area:
        return read(texts.area);
      case Table::color_coast:
        return read(texts.coast);
      case Table::color_mntn:
        return read(texts.mountains);
      case Table::texture_area:
        return read(texts.texture_area);
      default:
        return read(texts.texture_smooth);
    }
  };
  build_tokens(tokens, with_table, after_records);
}

void read_colour_tokens(ColourTokens& tokens, const std::filesystem::path& scripts_dir,
                        const std::function<void()>& after_records) {
  const auto with_table = [&](Table table, const auto& read) {
    const TableFile file(scripts_dir, table_file(table));
    read(file.text());
  };
  build_tokens(tokens, with_table, after_records);
}

}  // namespace terravel
