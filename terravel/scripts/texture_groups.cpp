#include "scripts/texture_groups.h"

#include <string>

#include "core/diagnostics.h"
#include "scripts/tables.h"
#include "scripts/text_reader.h"

namespace terravel {

namespace {

// The line reads that take a group's lead (the rest of the previous numbers
// line) and its name line, as two reads.
constexpr std::size_t kLeadRead = 4;
constexpr std::size_t kNameRead = 99;

bool ends_line(const std::string& text) { return !text.empty() && text.back() == '\n'; }

bool has_text(const std::string& text) {
  for (const char c : text)
    if (!is_c_space(static_cast<unsigned char>(c))) return true;
  return false;
}

// Reads the `n` tile ids of a group whose id (at line group_line) and count
// have been read, and keeps the count. With its count read, a group is kept
// even when its ids run out: the ids not given read as 0, and a pick still
// draws among the whole count. The reading goes on from where the ids stopped.
void read_group_tiles(TextReader& in, TextureGroup& group, std::int32_t n, int group_line) {
  Scan s = Scan::ok;
  std::int32_t listed = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t tile = 0;
    s = in.read_hex(tile);
    if (s != Scan::ok) break;
    ++listed;
    in.check_tile_id(in.line(), tile);
    if (i < kMaxGroupTiles) group.tiles[static_cast<std::size_t>(i)] = tile;
  }
  if (s == Scan::eof)
    in.warn(in.line(), "T008", [&] {
      return "the file ends in the middle of group " + std::to_string(group.id) +
             "; its missing tile ids read as 0";
    });
  if (s == Scan::no_number)
    in.warn_shift(group_line, "T010", [&] {
      return "group " + std::to_string(group.id) + " has a tile count of " + std::to_string(n) +
             " but lists " + std::to_string(listed) + " tile ids (its missing ids read as 0)";
    });
  if (s == Scan::ok && n >= 0) {
    // More ids behind the last one counted: the next group's lead takes them.
    const std::string_view rest = in.rest_of_line();
    const auto at = rest.find_first_not_of(" \t\v\f\r");
    if (at != std::string_view::npos && digit_value(static_cast<unsigned char>(rest[at])) < 16 &&
        !in.shifted())
      in.warn_shift(in.line(), "T010", [&] {
        return "group " + std::to_string(group.id) + " has a tile count of " + std::to_string(n) +
               " but more tile ids follow (\"" + std::string(in.rest_of_line()) + "\")";
      });
  }
  if (n < 0 || n > kMaxGroupTiles) {
    in.warn(in.line(), "T010", [&] {
      return "group " + std::to_string(group.id) + " has a tile count of " + std::to_string(n) +
             "; it keeps " + (n < 0 ? "no tiles" : "its first 30 tiles");
    });
  }
  group.count = n < 0 ? 0 : n > kMaxGroupTiles ? kMaxGroupTiles : n;
  group.negative_count = n < 0;
}

}  // namespace

TextureGroups read_texture_groups(TableText text, std::vector<int>* lines) {
  TextReader in(text);
  TextureGroups result;
  for (bool first = true;; first = false) {
    std::string lead, name_start, name_rest;
    if (!in.read_line(kLeadRead, &lead)) break;
    // Layout faults are reported once the group turns out to be more than
    // trailing blank space.
    int long_lead_at = 0, short_name_at = 0;
    if (!first && !ends_line(lead) && !in.at_end()) long_lead_at = in.line();
    in.read_line(kLeadRead, &name_start);
    if (ends_line(lead) && ends_line(name_start)) short_name_at = in.line() - 1;
    in.read_line(kNameRead, &name_rest);

    auto report_layout = [&] {
      if (long_lead_at)
        in.warn_shift(long_lead_at, "T011",
                      "more than 3 characters follow the last tile id of a group, so the next "
                      "group's name line is cut");
      if (short_name_at)
        in.warn_shift(short_name_at, "T012", "a group's name line holds fewer than 4 characters");
    };

    TextureGroup group;
    in.skip_space();
    const int group_line = in.line();
    Scan s = in.read_dec(group.id);
    if (s == Scan::eof) {
      if (has_text(name_start) || has_text(name_rest)) {
        report_layout();
        in.warn(in.line(), "T008",
                "the file ends after a group's name line; that group is dropped");
      }
      break;
    }
    report_layout();
    std::int32_t n = 0;
    if (s == Scan::ok) s = in.read_dec(n);
    if (s == Scan::eof) {
      in.warn(in.line(), "T008", [&] {
        return "the file ends in the middle of group " + std::to_string(group.id) +
               " before its tile count; the group is dropped";
      });
      break;
    }
    if (s == Scan::no_number) {
      if (!in.shifted())
        in.warn_shift(in.line(), hash_colour_or(in.rest_of_line(), "X000"), [&] {
          return "a group holds its id, its tile count and that many hexadecimal tile ids, "
                 "read \"" +
                 std::string(in.rest_of_line()) + "\"; the group is dropped";
        });
      continue;
    }
    read_group_tiles(in, group, n, group_line);
    result.groups.push_back(group);
    if (lines) lines->push_back(group_line);
  }
  return result;
}

TextureGroups read_texture_groups(const std::filesystem::path& scripts_dir,
                                  std::vector<int>* lines) {
  return read_texture_groups(TableFile(scripts_dir, table_file(Table::texture_area)).text(), lines);
}

const TextureGroup* find_group(const TextureGroups& groups, std::int32_t group_id) {
  for (const TextureGroup& g : groups.groups)
    if (g.id == group_id) return &g;
  return nullptr;
}

namespace {

// The tiles a pick chooses among: the group's count, at most the tiles it holds.
std::int32_t tile_choices(const TextureGroup& group) {
  return group.count < kMaxGroupTiles ? group.count : kMaxGroupTiles;
}

}  // namespace

std::int32_t pick_tile(const TextureGroup* group, Random& rng) {
  if (!group) return 0;
  if (group->negative_count) {
    // random_between(1, count) with a count below 0 draws; no tile stands
    // behind any of its results.
    random_draw(rng);
    return 0;
  }
  if (group->count <= 0) return 0;
  return group->tiles[static_cast<std::size_t>(random_between(rng, 1, tile_choices(*group)) - 1)];
}

int pick_tile_draws(const TextureGroup* group) {
  if (!group) return 0;
  if (group->negative_count) return 1;
  if (group->count <= 0) return 0;
  return random_between_draws(1, tile_choices(*group));
}

std::int32_t pick_group_tile(const TextureGroups& groups, std::int32_t group_id, Random& rng) {
  return pick_tile(find_group(groups, group_id), rng);
}

}  // namespace terravel
