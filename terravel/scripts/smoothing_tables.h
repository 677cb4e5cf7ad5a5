#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/scan.h"
#include "scripts/text_reader.h"
#include "scripts/transition_slot.h"

namespace terravel {

struct TextureSmoothRule {
  std::vector<std::int32_t> own_colours;
  std::vector<std::int32_t> other_colours;  // 0 = any colour other than the own one
  std::int32_t mode = 0;
  std::array<Slot, 12> tile_slots{};
};

struct ItemsSmoothRule {
  std::vector<std::int32_t> own_colours;
  std::array<Slot, 12> item_slots{};
};

using TextureSmoothRules = std::vector<TextureSmoothRule>;
using ItemsSmoothRules = std::vector<ItemsSmoothRule>;

// Read texture_smooth.txt and items_smooth.txt. `lines`, when given, receives
// the line of each record's title.
TextureSmoothRules read_texture_smooth_rules(TableText text, std::vector<int>* lines = nullptr);
ItemsSmoothRules read_items_smooth_rules(TableText text, std::vector<int>* lines = nullptr);
// The same from scripts_dir; a missing file takes the common error path.
TextureSmoothRules read_texture_smooth_rules(const std::filesystem::path& scripts_dir,
                                             std::vector<int>* lines = nullptr);
ItemsSmoothRules read_items_smooth_rules(const std::filesystem::path& scripts_dir,
                                         std::vector<int>* lines = nullptr);

// The pieces the records of texture_smooth.txt, items_smooth.txt and
// ite_tex_coast.txt are made of, read as formatted input:
// - a free line (title, separator) takes at most 98 characters and its line
//   end; a longer line is read in pieces;
// - a single value takes nothing after its digits;
// - a slot is a first value and exactly one character behind it: a comma brings
//   the second value (white space before it skipped), anything else is dropped;
// - a colour list is a colour and one character behind it, as long as that
//   character is a comma.
// A read that meets the end of the file returns false: the record in hand is
// cut short. A value that is not a number reads as 0 (the character in its way
// is left for the next read, as formatted input leaves it). Whatever puts the
// reading out of step (a free line too long, a blank before a comma, text
// behind slot 11's value, a number that cannot be read) is reported once, where
// it happens; so is a tile id that does not fit in 16 bits.
class RuleRecordReader {
 public:
  explicit RuleRecordReader(TextReader& in) : in_(in) {}

  // `text`, when given, receives what the read took.
  bool free_line(std::string* text = nullptr);
  bool hex(std::int32_t& value) { return number(value, Radix::hexadecimal); }
  bool dec(std::int32_t& value) { return number(value, Radix::decimal); }
  // `comma` tells whether a comma stood behind the first value.
  bool slot(Slot& slot, bool* comma = nullptr);
  // Twelve slots; `last_comma` tells whether slot 11 had a comma behind its
  // first value. `ends_line`: slot 11 must end its line.
  bool slots(std::array<Slot, 12>& slots, bool& last_comma, bool ends_line = true);
  bool colour_list(std::vector<std::int32_t>& list);
  // Skips the rest of the current line, its line end included.
  void skip_rest_of_line();

  // Warns that the file ended inside the record in hand, which is dropped.
  void drop_cut_short() const;

  TextReader& reader() { return in_; }

 private:
  bool number(std::int32_t& value, Radix radix);
  // After the one character behind a value: a blank there with a comma behind
  // it ends the slot or list early.
  void check_blank_before_comma(int taken);

  TextReader& in_;
  int last_taken_ = 0;  // the character the last slot took behind its first value
};

// A record's title read as a blank line: the record is read one line late.
void warn_blank_title(TextReader& in, const std::string& title, int line);

}  // namespace terravel
