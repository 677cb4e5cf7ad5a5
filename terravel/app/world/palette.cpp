/*
 * Collects the colours that a world's tables define, gives each a readable name and writes them as
 * a palette in one of three formats. world_colours gathers the list, palette_text turns it into
 * the bytes of a file, and run_palette sends those to a file or standard output. Separately,
 * world_names builds lookups from colours, groups, items and tiles to names, and carries on
 * without the tables it cannot read. Names come from words the table readers skip, so the raw
 * lines are read a second time and matched by the line numbers the readers return.
 */
#include "app/world/palette.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <unordered_set>

#include "app/world/world_folder.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "output/safe_file.h"
#include "scripts/colour_tables.h"
#include "scripts/mountain_table.h"
#include "scripts/table_text.h"
#include "scripts/tables.h"
#include "scripts/texture_groups.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kActColours = 256;

// The lines of a table as text (CR LF read as LF), for the words the readers skip.
std::vector<std::string> file_lines(Table table, const fs::path& scripts = kScriptsFolder) {
  std::vector<std::string> lines;
  // A file that yields no content counts as empty and gives no lines. Blank lines are kept, so
  // that element n - 1 is still line n as the readers number them.
  std::istringstream in(read_input_file(scripts / table_file(table)).value_or(""));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Line `line` (from 1) of `lines`, or "".
std::string line_at(const std::vector<std::string>& lines, int line) {
  return line >= 1 && line <= static_cast<int>(lines.size())
             ? lines[static_cast<std::size_t>(line - 1)]
             : "";
}

// The words behind a colour record's colour and three numbers.
std::string record_comment(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  // Steps over four words, so "00FF00 3 0 0 Grass" leaves "Grass". A line with fewer words puts
  // the stream in a failed state, and the result is empty.
  for (int i = 0; i < 4 && in >> word; ++i) {
  }
  std::string rest;
  std::getline(in, rest);
  return trimmed(rest);
}

// Each texture group's title: the line above its id, unless that line holds numbers.
std::map<std::int32_t, std::string> group_titles(const fs::path& scripts = kScriptsFolder) {
  // Filled alongside the groups: element i is the line that holds the id of group i, and the title
  // is looked for one line above.
  std::vector<int> id_lines;
  const TextureGroups groups = read_texture_groups(scripts, &id_lines);
  const auto lines = file_lines(Table::texture_area, scripts);
  std::map<std::int32_t, std::string> titles;
  for (std::size_t i = 0; i < groups.groups.size() && i < id_lines.size(); ++i) {
    const std::string title = trimmed(line_at(lines, id_lines[i] - 1));
    // Just the first character decides: "12 oaks" and "-1" count as numbers, while "Oak 2" is a
    // title.
    const bool numbers = title.empty() || title.find_first_of("0123456789-") == 0;
    if (!numbers) titles.emplace(groups.groups[i].id, title);
  }
  return titles;
}

// Compares without regard to case. The four-iterator form of std::equal also returns false when
// the lengths differ.
bool same_words(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Gathers colours in the order they are added, dropping repeats, and settles the name of each from
// the record's words and its group's title.
class ColourList {
 public:
  explicit ColourList(std::map<std::int32_t, std::string> titles) : titles_(std::move(titles)) {}

  void add(std::uint32_t colour, std::int32_t group, const std::string& words) {
    // Cuts the value to 24 bits before the duplicate test and before storing; palette_text relies
    // on this for its shifts and its six-digit form.
    colour &= 0xFFFFFF;
    if (!seen_.insert(colour).second) return;  // the first record of a colour names it
    const auto title = titles_.find(group);
    // With the group title "Plains", the words "Grass" give "Grass [Plains]", "plains" stays
    // "plains", and no words give "Plains". With neither words nor title, group 7 gives "group 7".
    std::string name = words;
    if (title != titles_.end() && name.empty())
      name = title->second;
    else if (title != titles_.end() && !same_words(title->second, words))
      name += " [" + title->second + "]";
    if (name.empty()) name = "group " + std::to_string(group);
    list_.push_back({colour, group, name});
  }
  // Moves the list out, so it is called once, after the last add.
  std::vector<NamedColour> take() { return std::move(list_); }

 private:
  std::map<std::int32_t, std::string> titles_;
  std::vector<NamedColour> list_;
  std::unordered_set<std::uint32_t> seen_;
};

}  // namespace

// Adds the area colours, then the coast colours, then the mountains. The order matters because the
// first record of a colour names it: a mountain colour that the area table also holds keeps its
// area name. A FatalError from a reader goes on to the caller.
std::vector<NamedColour> world_colours(const fs::path& root) {
  const fs::path scripts = root / kScriptsFolder;
  ColourTableLines colour_lines;
  const ColourTables tables = read_colour_tables(scripts, &colour_lines);
  std::vector<int> mountain_lines;
  const MountainTable mountains = read_mountain_table(scripts, &mountain_lines);
  ColourList list(group_titles(scripts));

  const struct {
    const std::vector<ColorRule>& rules;
    const std::vector<int>& lines;
    Table table;
  } colour_files[] = {{tables.area, colour_lines.area, Table::color_area},
                      {tables.coast, colour_lines.coast, Table::color_coast}};
  for (const auto& f : colour_files) {
    const auto lines = file_lines(f.table, scripts);
    for (std::size_t i = 0; i < f.rules.size(); ++i)
      list.add(f.rules[i].colour, f.rules[i].group,
               i < f.lines.size() ? record_comment(line_at(lines, f.lines[i])) : "");
  }
  const auto lines = file_lines(Table::color_mntn, scripts);
  for (std::size_t i = 0; i < mountains.size(); ++i) {
    // For a mountain the whole line serves as its title, not just the words behind the numbers.
    const std::string title =
        i < mountain_lines.size() ? trimmed(line_at(lines, mountain_lines[i])) : "";
    list.add(mountains[i].colour, mountains[i].group, title);
    // An untitled mountain passes no words rather than ", top", so that ColourList falls back to
    // the title of the top's own group.
    if (mountains[i].top_colour != 0)  // 0: a mountain without a top colour
      list.add(mountains[i].top_colour, mountains[i].top_group,
               title.empty() ? "" : title + ", top");
  }
  return list.take();
}

TableNames table_names(const fs::path& root) {
  const fs::path scripts = root / kScriptsFolder;
  TableNames names;
  try {
    names.groups = group_titles(scripts);
  } catch (const FatalError&) {
    // No texture groups: no titles.
  }
  // An item record: its weight, then five numbers a tile (the tile id in
  // hexadecimal first), and the words behind a slash.
  for (const std::string& line : file_lines(Table::items, scripts)) {
    // "40 0CCD 0 0 0 0 / oak" has six numbers in front of the slash and names tile 0x0CCD "oak". A
    // record of eleven numbers gives two tiles the same words.
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string words = trimmed(line.substr(slash + 1));
    std::istringstream in(line.substr(0, slash));
    std::vector<std::string> numbers;
    for (std::string word; in >> word;) numbers.push_back(word);
    // The size test must come before the remainder: with no numbers, size() - 1 would wrap around.
    // What remains is one weight and whole groups of five.
    if (words.empty() || numbers.size() < 6 || (numbers.size() - 1) % 5 != 0) continue;
    for (std::size_t i = 1; i < numbers.size(); i += 5) {
      char* end = nullptr;
      const unsigned long tile = std::strtoul(numbers[i].c_str(), &end, 16);
      // Refuses a word with characters that are not hexadecimal, and ids that the cast to 16 bits
      // would cut. As emplace does not overwrite, the first record to name a tile wins.
      if (*end == '\0' && tile <= 0xFFFF)
        names.items.emplace(static_cast<std::uint16_t>(tile), words);
    }
  }
  return names;
}

namespace {

// Drops the findings it is given. world_names installs it because it wants names, not a report on
// the tables.
class NoSink : public DiagnosticSink {
 public:
  void report(const Finding&) override {}
};

template <typename Key>
const std::string* find_name(const std::map<Key, std::string>& names, Key key) {
  const auto it = names.find(key);
  return it == names.end() ? nullptr : &it->second;
}

}  // namespace

// Compares the argument unmasked with the stored 24-bit colours, so a value with higher bits set
// finds nothing. The pointer leads into `colours` and lasts no longer than that list's contents.
const std::string* WorldNames::colour_name(std::uint32_t colour) const {
  for (const NamedColour& c : colours)
    if (c.colour == colour) return &c.name;
  return nullptr;
}

const std::string* WorldNames::group_name(std::int32_t group) const {
  return find_name(tables.groups, group);
}

const std::string* WorldNames::item_name(std::uint16_t tile) const {
  return find_name(tables.items, tile);
}

// Goes from the tile to its group and from there to the title; null when the tile is in no group
// or the group has no title.
const std::string* WorldNames::tile_name(std::uint16_t tile) const {
  const auto it = tile_groups.find(tile);
  return it == tile_groups.end() ? nullptr : group_name(it->second);
}

WorldNames world_names(const fs::path& root) {
  NoSink none;
  const ScopedSink quiet(none);
  WorldNames names;
  // world_colours also reads the texture groups, so a fault there leaves the colours empty too.
  // Each part has its own try, and a failure in one does not cost the others.
  try {
    names.colours = world_colours(root);
  } catch (const FatalError&) {
    // No colour tables: no colours to name.
  }
  names.tables = table_names(root);
  try {
    for (const TextureGroup& g : read_texture_groups(root / kScriptsFolder).groups)
      for (int i = 0; i < g.count; ++i)
        names.tile_groups.emplace(static_cast<std::uint16_t>(g.tiles[static_cast<std::size_t>(i)]),
                                  g.id);
  } catch (const FatalError&) {
  }
  return names;
}

// Builds the whole palette in memory and writes nothing. The colours must fit in 24 bits, as
// ColourList leaves them.
std::string palette_text(const std::vector<NamedColour>& colours, PaletteFormat format,
                         const std::string& title) {
  std::string out;
  char line[64];
  switch (format) {
    case PaletteFormat::gpl:
      // The text palette of the common free editors: a header, then "R G B<TAB>name".
      out = "GIMP Palette\nName: " + title + "\nColumns: 8\n# Made by terravel palette\n";
      for (const NamedColour& c : colours) {
        // The buffer holds just the numbers; the name, which may be of any length, is appended as
        // a string.
        std::snprintf(line, sizeof line, "%3u %3u %3u\t", c.colour >> 16, (c.colour >> 8) & 0xFF,
                      c.colour & 0xFF);
        out += line + c.name + "\n";
      }
      break;
    case PaletteFormat::act:
      // A colour table of 256 RGB triples, then the count used and "no transparent
      // colour", both big-endian.
      out.assign(kActColours * 3 + 4, '\0');
      // The shifts 16, 8 and 0 pick red, green and blue: 0x112233 becomes the bytes 11 22 33.
      // Slots past the last colour stay zero, and colours past the 256th are dropped.
      for (std::size_t i = 0; i < colours.size() && i < kActColours; ++i)
        for (int b = 0; b < 3; ++b)
          out[i * 3 + static_cast<std::size_t>(b)] =
              static_cast<char>(colours[i].colour >> (16 - 8 * b));
      {
        // Five colours give the bytes 0 and 5; 300 colours are capped at 256, which gives 1 and 0.
        const std::size_t used = std::min(colours.size(), kActColours);
        out[kActColours * 3] = static_cast<char>(used >> 8);
        out[kActColours * 3 + 1] = static_cast<char>(used & 0xFF);
        out[kActColours * 3 + 2] = out[kActColours * 3 + 3] = static_cast<char>(0xFF);
      }
      break;
    case PaletteFormat::txt:
      // The plain-text form: ';' begins a comment, each colour is AARRGGBB on a line.
      out = "; " + title + ": the colours of the world's colour tables\n";
      for (const NamedColour& c : colours) {
        std::snprintf(line, sizeof line, "FF%06X\n", c.colour);
        out += "; " + c.name + " (group " + std::to_string(c.group) + ")\n" + line;
      }
      break;
  }
  return out;
}

namespace {

const char* extension(PaletteFormat format) {
  switch (format) {
    case PaletteFormat::act:
      return "act";
    case PaletteFormat::txt:
      return "txt";
    default:
      return "gpl";
  }
}

}  // namespace

// Reads the tables and builds the text before it opens the target, so a fault in a table is thrown
// before the output file is touched.
int run_palette(const PaletteOptions& options) {
  const std::vector<NamedColour> colours = world_colours();
  const std::string title = "terravel: " + fs::current_path().filename().string();
  const std::string text = palette_text(colours, options.format, title);
  std::string target = options.output;
  if (target.empty()) target = std::string(kPaletteStem) + "." + extension(options.format);
  // "-" sends the palette to standard output; the messages below go to standard error and so do
  // not mix with it.
  if (target == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  } else {
    OutputFile file(target);
    file.write(text.data(), text.size());
    // A failed commit returns here, before the line that reports the colours as written.
    if (!file.commit()) return kExitTrouble;
  }
  // Printed even when `quiet` is set, since colours are missing from the result: with 300 colours
  // it reports 44 left out.
  if (options.format == PaletteFormat::act && colours.size() > kActColours)
    std::fprintf(stderr, "terravel palette: an .act file holds %zu colours; %zu are left out\n",
                 kActColours, colours.size() - kActColours);
  if (!options.quiet && target != "-")
    std::fprintf(stderr, "terravel palette: %zu colours written to %s\n", colours.size(),
                 target.c_str());
  return had_trouble() ? kExitTrouble : kExitOk;
}

}  // namespace terravel
