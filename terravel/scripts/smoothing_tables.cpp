/*
 * Turns the text of texture_smooth.txt and items_smooth.txt into vectors of rules. Each public
 * reader puts a TextReader over the text and hands it to read_smoothing_records, which loops over
 * the records; the two tables differ in the array their slots go to and in how the record's middle
 * is read. RuleRecordReader supplies the steps. They share the reader's position, so they must run
 * in file order, and one that finds the file ended returns false, which stops the chain and drops
 * the record in hand.
 */
#include "scripts/smoothing_tables.h"

#include <string>

#include "core/diagnostics.h"
#include "scripts/tables.h"

namespace terravel {

bool RuleRecordReader::free_line(std::string* text) {
  // Asked before the read, because afterwards the reader may stand on the next line.
  const int line = in_.line();
  std::string taken;
  if (!in_.read_line(99, &taken)) return false;
  // 98 characters and their line end fill the 99 exactly; with 99 characters the line end stays
  // behind and the next read takes it as a line of its own. A last line without a line end is
  // accepted, hence at_end().
  if (taken.back() != '\n' && !in_.at_end())
    in_.warn_shift(line, "T017", "a title or separator line holds more than 98 characters");
  if (text) *text = std::move(taken);
  return true;
}

bool RuleRecordReader::number(std::int32_t& value, Radix radix) {
  const Scan s = scan_integer(in_, radix, value);
  if (s == Scan::eof) return false;
  if (s == Scan::no_number) {
    value = 0;
    // warn_shift tests this too, but its code argument is worked out before the call; testing here
    // spares that work for every bad number after a shift.
    if (!in_.shifted())
      in_.warn_shift(in_.line(), hash_colour_or(in_.rest_of_line(), "T025"), [&] {
        return std::string("expected a ") + (radix == Radix::decimal ? "decimal" : "hexadecimal") +
               " number, read \"" + std::string(in_.rest_of_line()) + "\"";
      });
  }
  return true;
}

// For "3 , 4" the blank is already taken and the rest is ", 4", so this warns; for "3 4" the rest
// starts with a digit and the blank is an ordinary end.
void RuleRecordReader::check_blank_before_comma(int taken) {
  if (taken != ' ' && taken != '\t') return;
  const std::string_view rest = in_.rest_of_line();
  const auto at = rest.find_first_not_of(" \t");
  if (at != std::string_view::npos && rest[at] == ',')
    in_.warn_shift(in_.line(), "T003",
                   "a blank before a comma ends the slot or colour list at the value "
                   "before it, and the comma stands in the way of the next value");
}

bool RuleRecordReader::slot(Slot& slot, bool* comma) {
  slot = Slot{};
  if (!hex(slot.first)) return false;
  // Taken before get_char, which may consume the line end and so move line() on.
  const int line = in_.line();
  // At the end of the file this is -1, which counts as no comma: a slot whose first value ends the
  // file is still complete.
  last_taken_ = in_.get_char();
  check_blank_before_comma(last_taken_);
  const bool has_second = last_taken_ == ',';
  if (comma) *comma = has_second;
  if (has_second && !hex(slot.second)) return false;
  for (const std::int32_t value : {slot.first, slot.second}) in_.check_tile_id(line, value);
  return true;
}

bool RuleRecordReader::slots(std::array<Slot, 12>& slots, bool& last_comma, bool ends_line) {
  for (std::size_t i = 0; i + 1 < slots.size(); ++i)
    if (!slot(slots[i])) return false;
  const int line = in_.line();
  if (!slot(slots.back(), &last_comma)) return false;
  if (ends_line && !last_comma && last_taken_ != '\n' && last_taken_ >= 0 && !in_.shifted())
    in_.warn_shift(line, "T004", [&] {
      return "slot 11's value is followed by \"" + std::string(1, static_cast<char>(last_taken_)) +
             std::string(in_.rest_of_line()) +
             "\" instead of the line end, so the rest of the line is read as the closing line";
    });
  return true;
}

// "3,5" and a line end give the list 3, 5, with the line end consumed. A successful read leaves at
// least one entry, 0 where the text was no number.
bool RuleRecordReader::colour_list(std::vector<std::int32_t>& list) {
  list.clear();
  for (;;) {
    std::int32_t colour = 0;
    if (!hex(colour)) return false;
    list.push_back(colour);
    const int taken = in_.get_char();
    check_blank_before_comma(taken);
    if (taken != ',') return true;
  }
}

void RuleRecordReader::skip_rest_of_line() {
  for (int c = in_.get_char(); c >= 0 && c != '\n'; c = in_.get_char()) {
  }
}

void RuleRecordReader::drop_cut_short() const {
  in_.warn(in_.line(), "T008", "the file ends inside a record; that record is dropped");
}

void warn_blank_title(TextReader& in, const std::string& title, int line) {
  // Blank lines that merely trail the last record are exempt: no record follows them that could be
  // read late.
  if (title == "\n" && !in.only_space_left())
    in.warn_shift(line, "T005",
                  "a blank line where a record's title was expected: the record is read "
                  "one line late");
}

namespace {

// The record frame both smoothing tables share: two free lines, the middle of
// the record (read_middle), twelve slots whose slot 11 ends its line (the rest
// of that line skipped after a second value), and a closing line that may be
// missing after the last record.
template <typename Rule, typename ReadMiddle>
std::vector<Rule> read_smoothing_records(TextReader& in, std::array<Slot, 12> Rule::*slots,
                                         ReadMiddle read_middle, std::vector<int>* lines) {
  RuleRecordReader r(in);
  std::vector<Rule> rules;
  std::string title;
  for (;;) {
    const int title_line = in.line();
    if (!r.free_line(&title)) break;
    warn_blank_title(in, title, title_line);
    Rule rule;
    bool last_comma = false;
    if (!(r.free_line() && read_middle(r, rule) && r.slots(rule.*slots, last_comma))) {
      r.drop_cut_short();
      break;
    }
    // After a second value the line end is still unread. Without a comma, slot 11 has already
    // taken the character behind its value, normally the line end, and skipping here would swallow
    // the closing line.
    if (last_comma) r.skip_rest_of_line();
    // Must come before the move below, which takes own_colours out of the rule.
    in.note_record(title_line, rule.own_colours);
    rules.push_back(std::move(rule));
    if (lines) lines->push_back(title_line);
    // The result is ignored on purpose: if the closing line is missing, the title read at the top
    // of the loop fails next and ends it normally.
    r.free_line();
  }
  return rules;
}

}  // namespace

TextureSmoothRules read_texture_smooth_rules(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  return read_smoothing_records(
      in, &TextureSmoothRule::tile_slots,
      [](RuleRecordReader& r, TextureSmoothRule& rule) {
        return r.colour_list(rule.own_colours) && r.colour_list(rule.other_colours) &&
               r.dec(rule.mode);
      },
      lines);
}

TextureSmoothRules read_texture_smooth_rules(const std::filesystem::path& scripts_dir,
                                             std::vector<int>* lines) {
  // The temporary TableFile lives until the call returns, so the views it hands out stay valid
  // throughout the reading.
  return read_texture_smooth_rules(TableFile(scripts_dir, table_file(Table::texture_smooth)).text(),
                                   lines);
}

ItemsSmoothRules read_items_smooth_rules(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  return read_smoothing_records(
      in, &ItemsSmoothRule::item_slots,
      [](RuleRecordReader& r, ItemsSmoothRule& rule) { return r.colour_list(rule.own_colours); },
      lines);
}

ItemsSmoothRules read_items_smooth_rules(const std::filesystem::path& scripts_dir,
                                         std::vector<int>* lines) {
  return read_items_smooth_rules(TableFile(scripts_dir, table_file(Table::items_smooth)).text(),
                                 lines);
}

}  // namespace terravel
