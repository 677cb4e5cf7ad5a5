#include "scripts/mountain_table.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

// Reads one record after its title. False when the end of the file cuts it
// short. A number that cannot be read leaves its field 0 and the text in place.
bool read_record_body(TextReader& in, MountainRecord& rec) {
  bool cut = false;
  // A number that cannot be read: the reading is out of step.
  auto check = [&](Scan s, const char* what) {
    cut |= s == Scan::eof;
    if (s == Scan::no_number && !in.shifted())
      in.warn_shift(in.line(), hash_colour_or(in.rest_of_line(), "T025"), [&] {
        return std::string("expected ") + what + ", read \"" + std::string(in.rest_of_line()) +
               "\"";
      });
  };
  auto hex = [&](std::uint32_t& v, const char* what) { check(in.read_hex(v), what); };
  auto dec = [&](std::int32_t& v, const char* what) { check(in.read_dec(v), what); };

  hex(rec.colour, "the mountain colour (hexadecimal)");
  dec(rec.group, "the texture group (decimal)");
  in.get_char();
  check(in.read_int(rec.ignore_mapz), "the flag that ignores mapz.bmp");
  hex(rec.top_colour, "the top colour (hexadecimal)");
  if (rec.top_colour != 0) {
    in.get_char();
    dec(rec.top_group, "the top colour's texture group (decimal)");
  }
  for (std::size_t r = 0; r < kMountainRings; ++r) {
    dec(rec.ring_min[r], "the lowest altitude of a ring (decimal)");
    in.get_char();  // the separator: a hyphen after a negative minimum is still one
    dec(rec.ring_max[r], "the highest altitude of a ring (decimal)");
  }
  return !cut;
}

}  // namespace

MountainTable read_mountain_table(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  MountainTable table;
  std::string title;
  for (;;) {
    const int title_line = in.line();
    // The title: a read of at most 4 characters, then the rest of its line. A
    // title shorter than 4 characters takes its line end with it, and the rest
    // of the record is read one line late.
    if (!in.read_line(4, &title)) break;
    if (title == "\n" && !in.at_end())
      in.warn_shift(title_line, "T005",
                    "a blank line where a mountain record's title was expected: it is read as "
                    "the title, and the record is read one line late");
    else if (!title.empty() && title.back() == '\n' && !in.at_end())
      in.warn_shift(title_line, "T006", [&] {
        return "a mountain record's title holds fewer than 4 characters (\"" +
               title.substr(0, title.size() - 1) +
               "\"), so its next line is taken as the rest of the title";
      });
    in.read_line(99, &title);
    if (!title.empty() && title.back() != '\n' && !in.at_end())
      in.warn_shift(title_line, "T007", "a mountain record's title is longer than 102 characters");
    MountainRecord rec;
    if (!read_record_body(in, rec)) {
      in.warn(title_line, "T008", "the file ends inside this mountain record; it is dropped");
      break;
    }
    in.skip_space();
    in.note_record(title_line, rec.colour);
    table.push_back(rec);
    if (lines) lines->push_back(title_line);
  }
  return table;
}

MountainTable read_mountain_table(const std::filesystem::path& scripts_dir,
                                  std::vector<int>* lines) {
  return read_mountain_table(TableFile(scripts_dir, table_file(Table::color_mntn)).text(), lines);
}

MountainIndex::MountainIndex(const MountainTable& table) {
  records_.resize(table.size());
  std::iota(records_.begin(), records_.end(), 0u);
  std::stable_sort(records_.begin(), records_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return table[a].colour < table[b].colour;
  });
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const std::uint32_t colour = table[records_[i]].colour;
    if (colours_.empty() || colours_.back() != colour) {
      colours_.push_back(colour);
      begin_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  begin_.push_back(static_cast<std::uint32_t>(records_.size()));
}

std::span<const std::uint32_t> MountainIndex::find(std::uint32_t colour) const {
  const auto it = std::lower_bound(colours_.begin(), colours_.end(), colour);
  if (it == colours_.end() || *it != colour) return {};
  const auto i = static_cast<std::size_t>(it - colours_.begin());
  return std::span<const std::uint32_t>(records_).subspan(begin_[i], begin_[i + 1] - begin_[i]);
}

}  // namespace terravel
