#include "extract/token_table.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/progress.h"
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

// The four values of a color_area.txt or color_coast.txt line; false at the
// end of the file. Only the colour and the group are kept.
bool read_colour_line(TextReader& in, std::int32_t& colour, std::int32_t& group) {
  if (in.read_hex(colour) == Scan::eof) return false;
  std::int32_t dropped = 0;
  in.read_dec(group);
  in.read_dec(dropped);
  in.read_dec(dropped);
  in.read_line(kRecordRest);
  return true;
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

std::int32_t read_colour_records(ColourTokens& tokens, const std::filesystem::path& scripts_dir) {
  std::vector<ColourRecord>& records = tokens.colour_records;
  records.clear();
  std::int32_t colour = 0, group = 0;
  say("SYS|Read Color Data...\n");

  say("SYS|Reading color_area.txt...\n");
  {
    TextReader in = TextReader::open_table(scripts_dir, "color_area.txt");
    while (read_colour_line(in, colour, group)) records.push_back({group, colour});
  }

  say("SYS|Reading color_coast.txt...\n");
  {
    TextReader in = TextReader::open_table(scripts_dir, "color_coast.txt");
    for (int count = 0;; ++count) {
      int line = 0;  // where the first pair past the kept ones ends, for the warning
      if (count == 2 * kCoastColourSlots + 1) {
        in.skip_space();
        line = in.line();
      }
      if (!read_colour_line(in, colour, group)) break;
      ColourRecord record{group, colour};
      if (count % 2 == 1) {
        // The second line of a pair: the pair's first colour for both groups.
        record.colour = records.back().colour;
        const int pair = count / 2;
        if (pair < kCoastColourSlots) {
          tokens.coast_colours[static_cast<std::size_t>(pair)] = record.colour;
        } else if (pair == kCoastColourSlots) {
          warn(in.name() + ": line " + std::to_string(line) + ": more than " +
               std::to_string(kCoastColourSlots) +
               " coast pairs; the coasts of the later pairs are not mended");
        }
      }
      records.push_back(record);
    }
  }

  say("SYS|Reading color_mntn.txt...\n");
  {
    TextReader in = TextReader::open_table(scripts_dir, "color_mntn.txt");
    std::int32_t top = 0, dropped = 0;
    while (in.read_line(kLead)) {
      in.read_line(kRecordRest);
      in.read_hex(colour);
      in.read_dec(group);
      in.read_line(kRecordRest);
      in.read_hex(top);
      if (top != 0) {
        in.get_char();
        in.read_dec(dropped);
      }
      for (int i = 0; i < kMountainLineReads; ++i) in.read_line(kRangeLine);
      records.push_back({group, colour});
    }
  }
  return static_cast<std::int32_t>(records.size());
}

void tokens_from_texture_area(ColourTokens& tokens, std::int32_t record_count,
                              const std::filesystem::path& scripts_dir) {
  say("SYS|Reading texture_area.txt...\n");
  TextReader in = TextReader::open_table(scripts_dir, "texture_area.txt");
  const auto& records = tokens.colour_records;
  const auto searched =
      records.begin() + std::clamp<std::ptrdiff_t>(record_count, 0, std::ssize(records));
  std::int32_t group = 0, count = 0, id = 0;
  while (in.read_line(kLead)) {
    in.read_line(kRecordRest);
    in.read_dec(group);
    const auto record = std::find_if(records.begin(), searched,
                                     [&](const ColourRecord& r) { return r.group == group; });
    const std::int32_t colour = record != searched ? record->colour : unmapped_group_colour;
    in.read_dec(count);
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

void tokens_from_texture_smooth(ColourTokens& tokens, const std::filesystem::path& scripts_dir) {
  TextReader in = TextReader::open_table(scripts_dir, "texture_smooth.txt");
  say("SYS|Reading texture_smooth.txt...\n");
  constexpr int kSlots = 12;
  std::int32_t own = 0, other = 0, mode = 0, id = 0;
  while (in.read_line(kSmoothLine)) {
    in.read_line(kSmoothLine);
    in.read_hex(own);
    in.read_hex(other);
    in.read_dec(mode);
    bool last_slot_has_second = false;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (in.read_hex(id) == Scan::ok) name_tile(tokens, id, own);
      const bool comma = in.get_char() == ',';
      if (comma && in.read_hex(id) == Scan::ok) name_tile(tokens, id, own);
      last_slot_has_second = comma;
    }
    if (last_slot_has_second) in.read_line(kSmoothLine);
    in.read_line(kSmoothLine);  // closing line
  }
}

}  // namespace terravel
