#include "scripts/smoothing_tables.h"

#include <string>

#include "core/errors.h"

namespace terravel {

bool RuleRecordReader::number(std::int32_t& value, Radix radix) {
  const Scan s = scan_integer(in_, radix, value);
  if (s == Scan::eof) return false;
  if (s == Scan::no_number) {
    value = 0;
    if (!warned_) {
      warned_ = true;
      warn(in_.name() + " line " + std::to_string(in_.line()) +
           ": a number was expected here; it reads as 0, and the records after it may be "
           "read out of step");
    }
  }
  return true;
}

bool RuleRecordReader::slot(Slot& slot, bool* comma) {
  slot = Slot{};
  if (!hex(slot.first)) return false;
  const bool has_second = in_.get_char() == ',';
  if (comma) *comma = has_second;
  return !has_second || hex(slot.second);
}

bool RuleRecordReader::slots(std::array<Slot, 12>& slots, bool& last_comma) {
  for (std::size_t i = 0; i + 1 < slots.size(); ++i)
    if (!slot(slots[i])) return false;
  return slot(slots.back(), &last_comma);
}

bool RuleRecordReader::colour_list(std::vector<std::int32_t>& list) {
  list.clear();
  do {
    std::int32_t colour = 0;
    if (!hex(colour)) return false;
    list.push_back(colour);
  } while (in_.get_char() == ',');
  return true;
}

void RuleRecordReader::skip_rest_of_line() {
  for (int c = in_.get_char(); c >= 0 && c != '\n'; c = in_.get_char()) {
  }
}

void RuleRecordReader::drop_cut_short() const {
  warn(in_.name() + " line " + std::to_string(in_.line()) +
       ": the file ends inside a record; that record is dropped");
}

namespace {

// The record frame both smoothing tables share: two free lines, the middle of
// the record (read_middle), twelve slots whose slot 11 ends its line (the rest
// of that line skipped after a second value), and a closing line that may be
// missing after the last record.
template <typename Rule, typename ReadMiddle>
std::vector<Rule> read_smoothing_records(TextReader& in, std::array<Slot, 12> Rule::*slots,
                                         ReadMiddle read_middle) {
  RuleRecordReader r(in);
  std::vector<Rule> rules;
  while (r.free_line()) {
    Rule rule;
    bool last_comma = false;
    if (!(r.free_line() && read_middle(r, rule) && r.slots(rule.*slots, last_comma))) {
      r.drop_cut_short();
      break;
    }
    if (last_comma) r.skip_rest_of_line();
    rules.push_back(std::move(rule));
    r.free_line();
  }
  return rules;
}

}  // namespace

TextureSmoothRules read_texture_smooth_rules(const std::filesystem::path& scripts_dir) {
  TextReader in = TextReader::open_table(scripts_dir, "texture_smooth.txt");
  return read_smoothing_records(in, &TextureSmoothRule::tile_slots,
                                [](RuleRecordReader& r, TextureSmoothRule& rule) {
                                  return r.colour_list(rule.own_colours) &&
                                         r.colour_list(rule.other_colours) && r.dec(rule.mode);
                                });
}

ItemsSmoothRules read_items_smooth_rules(const std::filesystem::path& scripts_dir) {
  TextReader in = TextReader::open_table(scripts_dir, "items_smooth.txt");
  return read_smoothing_records(
      in, &ItemsSmoothRule::item_slots,
      [](RuleRecordReader& r, ItemsSmoothRule& rule) { return r.colour_list(rule.own_colours); });
}

}  // namespace terravel
