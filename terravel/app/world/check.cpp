#include "app/world/check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/world/world_folder.h"
#include "common/pixel_cleaner.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/world.h"
#include "scripts/colour_tokens.h"
#include "scripts/table_text.h"
#include "scripts/tables.h"
#include "stages/add_file.h"
#include "stages/bitmaps.h"
#include "version_info.h"

namespace terravel {

namespace {

// How many colours of karte.bmp that no table names are listed one by one.
constexpr std::size_t kListedColours = 20;
// How many positions of one-pixel errors a finding names.
constexpr std::size_t kListedPositions = 5;
// A colour this close to a named colour in every channel is likely a slip.
constexpr int kSlipDistance = 2;

class Collector : public DiagnosticSink {
 public:
  void report(const Finding& finding) override {
    findings.push_back(finding);
    complete_finding(findings.back());
  }
  std::vector<Finding> findings;
};

std::string colour_text(std::uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", colour);
  return text;
}

std::string position_text(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The error path of the compile, taken by a table that cannot be opened, is
// a finding at that table here; the other tables are still read.
template <typename Read>
bool read_table(const char* consequence, Read read) {
  try {
    read();
    return true;
  } catch (const MissingTable& e) {
    report_error(e.file().string(), 0, "T001", std::string("cannot be opened; ") + consequence);
    return false;
  }
}

constexpr const char* kCompileStops = "a compile stops here";
constexpr const char* kFullCompileStops =
    "a compile stops here unless it writes only the items (statics mode 3)";

// What every table of the world holds, with the line of each record.
struct Tables : RuleTables {
  std::filesystem::path scripts;
  RuleTableLines lines;
  std::array<bool, kTableCount> read{};  // by Table: the table could be read

  bool have(Table table) const { return read[static_cast<std::size_t>(table)]; }
  bool have_colours() const { return have(Table::color_area) && have(Table::color_coast); }
  std::string file(Table table) const { return (scripts / table_file(table)).string(); }
};

// The compile job's readers, in its order, then the extraction job's.
void read_tables(Tables& t) {
  bool read = false;
  for (const RuleTableEntry& table : kRuleTables) {
    // A table without a reader of its own is read with the one before it.
    if (table.read)
      read = read_table(table.use & kEveryCompile ? kCompileStops : kFullCompileStops,
                        [&] { table.read(t.scripts, t, &t.lines); });
    t.read[static_cast<std::size_t>(table.table)] = read;
  }

  // The colour extraction's own reading of the same files. Its files were
  // found missing above already.
  try {
    ColourTokens tokens;
    read_colour_tokens(tokens, t.scripts);
  } catch (const FatalError&) {
  }
}

// Group numbers that no texture group carries, and groups carried twice.
void check_groups(const Tables& t) {
  if (!t.have(Table::texture_area)) return;
  std::unordered_map<std::int32_t, int> first_line;
  for (std::size_t i = 0; i < t.groups.groups.size(); ++i) {
    const std::int32_t id = t.groups.groups[i].id;
    const auto [it, fresh] = first_line.emplace(id, t.lines.groups[i]);
    if (!fresh)
      report_warning(t.file(Table::texture_area), t.lines.groups[i], "T021",
                     "group " + std::to_string(id) + " is carried by the group at line " +
                         std::to_string(it->second) + " already; only that one is ever used");
  }
  auto check = [&](const std::string& file, int line, std::int32_t group, std::uint32_t colour) {
    if (!first_line.count(group))
      report_warning(file, line, "T020",
                     "group " + std::to_string(group) +
                         " is carried by no texture group of texture_area.txt; cells of colour " +
                         colour_text(colour) + " get tile 0");
  };
  if (t.have_colours()) {
    for (std::size_t i = 0; i < t.colours.area.size(); ++i)
      check(t.file(Table::color_area), t.lines.colours.area[i], t.colours.area[i].group,
            t.colours.area[i].colour);
    for (std::size_t i = 0; i < t.colours.coast.size(); ++i)
      check(t.file(Table::color_coast), t.lines.colours.coast[i], t.colours.coast[i].group,
            t.colours.coast[i].colour);
  }
  if (t.have(Table::color_mntn)) {
    for (std::size_t i = 0; i < t.mountains.size(); ++i) {
      const MountainRecord& rec = t.mountains[i];
      check(t.file(Table::color_mntn), t.lines.mountains[i], rec.group, rec.colour);
      if (rec.top_colour != 0)
        check(t.file(Table::color_mntn), t.lines.mountains[i], rec.top_group, rec.top_colour);
    }
  }
}

// The colours a cell of World::karte may have that a colour table names.
std::unordered_set<std::uint32_t> named_colours(const RuleTables& t) {
  std::unordered_set<std::uint32_t> named;
  for (const ColorRule& r : t.colours.area) named.insert(r.colour);
  for (const ColorRule& r : t.colours.coast) named.insert(r.colour);
  for (const MountainRecord& r : t.mountains) {
    named.insert(r.colour);
    if (r.top_colour != 0) named.insert(r.top_colour);
  }
  return named;
}

// Colour tables: records only the first of which is used, and coast pairs.
void check_colour_tables(const Tables& t) {
  if (!t.have_colours()) return;
  // A later record of a colour still gives its group a colour in the
  // extraction; one that repeats colour and group serves nothing.
  std::map<std::pair<std::uint32_t, std::int32_t>, int> first_line;
  for (std::size_t i = 0; i < t.colours.area.size(); ++i) {
    const ColorRule& rule = t.colours.area[i];
    const auto [it, fresh] =
        first_line.emplace(std::pair{rule.colour, rule.group}, t.lines.colours.area[i]);
    if (!fresh)
      report_warning(t.file(Table::color_area), t.lines.colours.area[i], "T021",
                     "colour " + colour_text(rule.colour) + " with group " +
                         std::to_string(rule.group) + " has a record at line " +
                         std::to_string(it->second) + " already; only that one is ever used");
  }
  const std::size_t coast = t.colours.coast.size();
  if (coast % 2 != 0)
    report_warning(t.file(Table::color_coast), t.lines.colours.coast.back(), "T022",
                   "the table holds an odd number of records (" + std::to_string(coast) +
                       "); this last one forms no coast pair and marks no coast");
}

// The lines of a text, found in one pass, so that looking up the line of
// each of many findings costs no count from the start.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
      starts_.push_back(at + 1);
  }
  // Line `number` (from 1), without its line break; empty past the end.
  std::string_view line(int number) const {
    if (number < 1 || static_cast<std::size_t>(number) > starts_.size()) return {};
    const std::string_view rest = text_.substr(starts_[static_cast<std::size_t>(number) - 1]);
    return rest.substr(0, rest.find('\n'));
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// The colour a line of a colour table meant to name: the hexadecimal digits
// at its start, after blanks, a '#' or a "0x"; none when there are none.
std::optional<std::uint32_t> colour_meant(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::nullopt;
  line.remove_prefix(at);
  if (line.starts_with('#')) line.remove_prefix(1);
  if (line.starts_with("0x") || line.starts_with("0X")) line.remove_prefix(2);
  std::uint32_t colour = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && digits < 6; ++digits) {
    const char c = line[digits];
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    const int value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    colour = colour << 4 | static_cast<std::uint32_t>(value);
  }
  if (digits == 0) return std::nullopt;
  return colour;
}

// The colours that colour tables name, and those that lines of theirs meant
// to name but could not be read: a rule or a pixel of such a colour is a
// consequence of the finding at that line, not a finding of its own.
std::unordered_set<std::uint32_t> colours_meant(const Tables& t,
                                                const std::vector<Finding>& findings) {
  std::unordered_set<std::uint32_t> named = named_colours(t);
  for (const Table table : {Table::color_area, Table::color_coast, Table::color_mntn}) {
    const std::string file = t.file(table);
    std::optional<std::string> text;
    std::optional<TextLines> lines;
    for (const Finding& f : findings) {
      if (f.file != file || f.line <= 0) continue;
      if (!text && !(text = read_input_file(file))) break;
      if (!lines) lines.emplace(*text);
      const std::string_view line = lines->line(f.line);
      if (const std::optional<std::uint32_t> colour = colour_meant(line)) named.insert(*colour);
    }
  }
  return named;
}

// Colours that a rule names but no colour table does: no cell can have them.
void check_rule_colours(const Tables& t, const std::unordered_set<std::uint32_t>& named) {
  if (!t.have_colours() || !t.have(Table::color_mntn)) return;
  auto check = [&](const std::string& file, int line, std::vector<std::int32_t> colours,
                   bool zero_is_any) {
    std::string unknown;
    std::unordered_set<std::uint32_t> seen;
    for (const std::int32_t c : colours) {
      const auto colour = static_cast<std::uint32_t>(c);
      if ((zero_is_any && colour == 0) || named.count(colour) || !seen.insert(colour).second)
        continue;
      unknown += (unknown.empty() ? "" : ", ") + colour_text(colour);
    }
    if (!unknown.empty())
      report_warning(file, line, "T023",
                     "colour " + unknown +
                         " is named by no colour table (color_area.txt, color_coast.txt, "
                         "color_mntn.txt), so no cell has it");
  };
  for (std::size_t i = 0; i < t.coast_rules.size(); ++i) {
    std::vector<std::int32_t> colours{t.coast_rules[i].own_colour};
    colours.insert(colours.end(), t.coast_rules[i].other_colours.begin(),
                   t.coast_rules[i].other_colours.end());
    check(t.file(Table::ite_tex_coast), t.lines.coast_rules[i], colours, false);
  }
  for (std::size_t i = 0; i < t.texture_smooth.size(); ++i) {
    std::vector<std::int32_t> colours = t.texture_smooth[i].own_colours;
    colours.insert(colours.end(), t.texture_smooth[i].other_colours.begin(),
                   t.texture_smooth[i].other_colours.end());
    check(t.file(Table::texture_smooth), t.lines.texture_smooth[i], colours, true);
  }
  for (std::size_t i = 0; i < t.items_smooth.size(); ++i)
    check(t.file(Table::items_smooth), t.lines.items_smooth[i], t.items_smooth[i].own_colours,
          false);
  // Groups 6 to 9 compare colours_a only.
  constexpr int kGroupsWithColoursB = 6;
  std::size_t record = 0;
  for (int g = 0; g < kCliffGroups; ++g)
    for (const CliffRecord& rec : t.cliffs.groups[static_cast<std::size_t>(g)]) {
      std::vector<std::int32_t> colours = rec.colours_a;
      if (g < kGroupsWithColoursB)
        colours.insert(colours.end(), rec.colours_b.begin(), rec.colours_b.end());
      check(t.file(Table::texture_cliff), t.lines.cliffs[record++], colours, false);
    }
  for (std::size_t i = 0; i < t.items.size(); ++i)
    check(t.file(Table::items), t.lines.items[i], {t.items[i].colour}, false);
}

// --- Bitmaps -------------------------------------------------------------

struct ColourCount {
  std::uint32_t colour = 0;
  std::uint64_t count = 0;
  int first_x = 0, first_y = 0;
};

bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > kSlipDistance || d < -kSlipDistance) return false;
  }
  return true;
}

// The colours of karte.bmp, in the order in which a reading of it meets them.
struct KarteColours {
  BitmapSize size;
  std::vector<ColourCount> counts;
};

KarteColours count_karte_colours(const std::filesystem::path& file) {
  std::unordered_map<std::uint32_t, std::size_t> index;
  KarteColours result;
  std::vector<ColourCount>& counts = result.counts;
  std::uint32_t run_colour = 0;
  std::size_t run_entry = SIZE_MAX;
  const BitmapSize size = read_bitmap_rows(file, [&](int y, const std::uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
      const std::uint32_t colour = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
      if (colour != run_colour || run_entry == SIZE_MAX) {
        const auto [it, fresh] = index.emplace(colour, counts.size());
        if (fresh) counts.push_back({colour, 0, x, y});
        run_colour = colour;
        run_entry = it->second;
      }
      ++counts[run_entry].count;
    }
  });
  result.size = size;
  return result;
}

// Counts the colours of karte.bmp and reports its size when it is not the
// map's and the colours that no colour table names (when `named` is given).
BitmapSize check_karte_colours(const std::filesystem::path& file,
                               const std::unordered_set<std::uint32_t>* named) {
  const KarteColours colours = count_karte_colours(file);
  const BitmapSize size = colours.size;
  const std::int64_t width = size.width;
  const std::int64_t rows = size.height < 0 ? -std::int64_t{size.height} : size.height;
  if (width != map_width() || rows != map_height())
    report_note(file.string(), 0, "B005",
                "is " + std::to_string(width) + " x " + std::to_string(rows) +
                    " pixels; the map is " + std::to_string(map_width()) + " x " +
                    std::to_string(map_height()) +
                    (width < map_width() || rows < map_height()
                         ? ", and its cells beyond the bitmap keep colour 000000"
                         : ", and the pixels beyond it are left out"));
  if (!named) return size;

  std::vector<ColourCount> unnamed;
  for (const ColourCount& c : colours.counts)
    if (!named->count(c.colour)) unnamed.push_back(c);
  std::stable_sort(unnamed.begin(), unnamed.end(),
                   [](const ColourCount& a, const ColourCount& b) { return a.count > b.count; });
  for (std::size_t i = 0; i < unnamed.size() && i < kListedColours; ++i) {
    const ColourCount& c = unnamed[i];
    std::string message = "colour " + colour_text(c.colour) +
                          " is named by no colour table: " + std::to_string(c.count) + " pixel" +
                          (c.count == 1 ? "" : "s") + ", the first at " +
                          position_text(c.first_x, c.first_y);
    for (const std::uint32_t n : *named)
      if (near(c.colour, n)) {
        message += "; it lies within " + std::to_string(kSlipDistance) + " of colour " +
                   colour_text(n) + " in every channel, likely a slip of the brush";
        break;
      }
    report_warning(file.string(), 0, "B002", message);
  }
  if (unnamed.size() > kListedColours) {
    std::uint64_t pixels = 0;
    for (std::size_t i = kListedColours; i < unnamed.size(); ++i) pixels += unnamed[i].count;
    report_warning(file.string(), 0, "B002",
                   std::to_string(unnamed.size() - kListedColours) +
                       " more colours named by no colour table, " + std::to_string(pixels) +
                       " pixels in all");
  }
  return size;
}

// The loaded part of karte.bmp as the pixel cleaner sees it: its columns lie
// in the grid as the cleaner reads them.
class KarteColumns final : public common::PixelColumns {
 public:
  KarteColumns(Grid<std::int32_t>& karte, int width, int height)
      : karte_(karte), width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  void read_columns(int first, int count, std::uint32_t* out, std::size_t pitch) const override {
    for (int i = 0; i < count; ++i) {
      const std::int32_t* column = karte_.column(first + i);
      std::uint32_t* to = out + static_cast<std::size_t>(i) * pitch;
      for (int y = 0; y < height_; ++y) to[y] = static_cast<std::uint32_t>(column[y]);
    }
  }
  void write(std::span<const common::Repaint> repaints) override {
    for (const common::Repaint& r : repaints)
      karte_.at(r.x, r.y) = static_cast<std::int32_t>(r.colour);
  }

 private:
  Grid<std::int32_t>& karte_;
  int width_;
  int height_;
};

// One-pixel lines are often painted on purpose (cliffs, roads, rivers), so
// the count is a note. Counted as tupfex cleans them: the grid is repainted.
void check_one_pixel_errors(World& world, const std::filesystem::path& file, BitmapSize size) {
  // The loaded part of karte.bmp: the grids hold at most the map and its margin.
  const int width = static_cast<int>(std::min<std::int64_t>(size.width, grid_width()));
  const int height = static_cast<int>(std::min<std::int64_t>(
      size.height < 0 ? -std::int64_t{size.height} : size.height, grid_height()));
  KarteColumns karte(world.karte, width, height);
  common::CleanOptions options;
  options.positions = kListedPositions;
  const common::OnePixelErrors errors = common::clean_columns(karte, options);
  // A pixel whose most frequent neighbour colour is its own fails the test but keeps its
  // bytes: counting it would keep the note after tupfex has run.
  if (errors.repainted == 0) return;
  std::string at;
  for (const auto& [x, y] : errors.first) at += (at.empty() ? "" : ", ") + position_text(x, y);
  report_note(file.string(), 0, "B004",
              std::to_string(errors.repainted) + " one-pixel error" +
                  (errors.repainted == 1 ? "" : "s") + " that tupfex would repaint, the first at " +
                  at);
}

void check_mapz_grey(const std::filesystem::path& file) {
  std::uint64_t count = 0;
  int first_x = 0, first_y = 0;
  std::array<int, 3> first_bgr{};
  read_bitmap_rows(file, [&](int y, const std::uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
      if (p[0] == p[1] && p[1] == p[2]) continue;
      if (count++ == 0) {
        first_x = x;
        first_y = y;
        first_bgr = {p[0], p[1], p[2]};
      }
    }
  });
  if (count == 0) return;
  report_warning(file.string(), 0, "B003",
                 std::to_string(count) + " pixel" + (count == 1 ? " is" : "s are") +
                     " not grey, the first at " + position_text(first_x, first_y) + " with blue " +
                     std::to_string(first_bgr[0]) + ", green " + std::to_string(first_bgr[1]) +
                     " and red " + std::to_string(first_bgr[2]) +
                     "; only blue counts as the altitude");
}

void check_bitmaps(World& world, const std::filesystem::path& dir,
                   const std::unordered_set<std::uint32_t>& named, bool have_tables) {
  std::filesystem::path karte, mapz;
  try {
    karte = picture_path(dir, kColourPicture);
    mapz = picture_path(dir, kAltitudePicture);
    load_bitmaps(world, dir);
  } catch (const BitmapFileError& e) {
    std::string text = e.what();
    const std::string prefix = "\nError: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
    // The reader's own fix is the finding's.
    Finding finding(e.file().string(), 0, Severity::error, "a compile stops here: " + text);
    finding.code = "B001";
    if (const std::size_t fix = finding.message.find("; fix: "); fix != std::string::npos) {
      finding.fix = finding.message.substr(fix + 7);
      finding.message.erase(fix);
    }
    diagnostics().report(finding);
    // A picture that is there and cannot be read fails the run as an unreadable input does.
    if (e.refused()) note_trouble();
    return;
  }
  const BitmapSize size = check_karte_colours(karte, have_tables ? &named : nullptr);
  check_one_pixel_errors(world, karte, size);
  check_mapz_grey(mapz);
}

}  // namespace

std::vector<Finding> check_world(const std::filesystem::path& root) {
  Collector collector;
  {
    ScopedSink sink(collector);
    QuietConsole quiet;  // the readers' console text is left out
    auto world = std::make_unique<World>();
    try {
      read_config(*world, root / kConfigFile);
    } catch (const FatalError&) {
      report_error((root / kConfigFile).string(), 0, "C001",
                   "cannot be opened; a compile stops here");
    }
    Tables tables;
    tables.scripts = root / kScriptsFolder;
    read_tables(tables);
    check_colour_tables(tables);
    check_groups(tables);
    const std::unordered_set<std::uint32_t> named = colours_meant(tables, collector.findings);
    check_rule_colours(tables, named);
    apply_add_file(*world, (root / kAddFile).make_preferred());
    check_bitmaps(*world, root / kBitmapsFolder, named,
                  tables.have_colours() && tables.have(Table::color_mntn));
  }

  // One finding per place: where two readings of a file stumble over the same
  // line, the compile's reading speaks first. Files keep the order in which
  // they were read, findings the order of their lines.
  std::vector<Finding>& all = collector.findings;
  std::map<std::string, std::size_t> rank;
  for (const Finding& f : all) rank.emplace(f.file, rank.size());
  std::stable_sort(all.begin(), all.end(), [&](const Finding& a, const Finding& b) {
    const std::size_t ra = rank[a.file], rb = rank[b.file];
    if (ra != rb) return ra < rb;
    return a.line < b.line;
  });
  // After the line where the reading of a file shifts, what its records seem
  // to say is a consequence: those findings are left out.
  std::vector<Finding> result;
  std::string shifted_file;
  int shifted_at = 0;
  for (Finding& f : all) {
    if (f.line > 0 && !result.empty() && result.back().file == f.file &&
        result.back().line == f.line)
      continue;
    if (f.file == shifted_file && f.line > shifted_at) continue;
    if (f.shift) {
      shifted_file = f.file;
      shifted_at = f.line;
    }
    result.push_back(std::move(f));
  }
  return result;
}

namespace {

std::size_t count_of(const std::vector<Finding>& findings, Severity severity) {
  return static_cast<std::size_t>(std::count_if(
      findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == severity; }));
}

std::string counted(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

std::string check_summary(const std::vector<Finding>& findings) {
  std::string text = "check: " + counted(count_of(findings, Severity::error), "error") + ", " +
                     counted(count_of(findings, Severity::warning), "warning");
  if (const std::size_t notes = count_of(findings, Severity::note))
    text += ", " + counted(notes, "note");
  return text;
}

int check_status(const std::vector<Finding>& findings) {
  return count_of(findings, Severity::error) + count_of(findings, Severity::warning) == 0 ? kExitOk
                                                                                          : 1;
}

void warn_unnamed_colours(const std::filesystem::path& karte, const RuleTables& tables) {
  const std::unordered_set<std::uint32_t> named = named_colours(tables);
  std::size_t colours = 0;
  std::uint64_t pixels = 0;
  const ColourCount* first = nullptr;
  const KarteColours counted = count_karte_colours(karte);
  for (const ColourCount& c : counted.counts) {
    if (named.count(c.colour)) continue;
    if (!first) first = &c;
    ++colours;
    pixels += c.count;
  }
  if (!first) return;
  report_warning(karte.generic_string(), 0, "B002",
                 std::to_string(colours) + (colours == 1 ? " colour" : " colours") +
                     " named by no colour table, " + std::to_string(pixels) + " pixel" +
                     (pixels == 1 ? "" : "s") + " in all, the first at " +
                     position_text(first->first_x, first->first_y) + " in colour " +
                     colour_text(first->colour) +
                     "; they become tile 0x00A8 at altitude -5 ('terravel check' lists them)");
}

std::string findings_json(const std::vector<Finding>& findings) {
  std::string text = "[";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    text += (i ? ",\n " : "\n ");
    text += "{\"file\": " + json_string(f.file) + ", \"line\": " + std::to_string(f.line) +
            ", \"column\": " + std::to_string(f.column) +
            ", \"severity\": " + json_string(severity_name(f.severity)) +
            ", \"code\": " + json_string(f.code) + ", \"message\": " + json_string(f.message) +
            ", \"fix\": " + json_string(f.fix) + "}";
  }
  return text + (findings.empty() ? "]\n" : "\n]\n");
}

namespace {

// A relative path as a URI reference: '%', blanks and the like percent-encoded,
// folders parted by '/' (also where Windows wrote '\\').
std::string uri_of(const std::string& path) {
  std::string uri;
  for (const char c : std::filesystem::path(path).generic_string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/-._~", c)) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri;
}

std::string sarif_rules(const std::vector<Finding>& findings) {
  std::string text;
  std::unordered_set<std::string> seen;
  for (const Finding& f : findings) {
    if (!seen.insert(f.code).second) continue;
    text += (seen.size() > 1 ? ",\n        " : "\n        ");
    text += "{\"id\": " + json_string(f.code);
    if (!f.fix.empty()) text += ", \"help\": {\"text\": " + json_string(f.fix) + "}";
    text += "}";
  }
  return text;
}

std::string sarif_result(const Finding& f) {
  std::string location =
      "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " + json_string(uri_of(f.file)) +
      "}";
  if (f.line > 0) {
    location += ", \"region\": {\"startLine\": " + std::to_string(f.line);
    if (f.column > 0) location += ", \"startColumn\": " + std::to_string(f.column);
    location += "}";
  }
  location += "}}";
  std::string message = f.message;
  if (!f.fix.empty()) message += "; fix: " + f.fix;
  return "{\"ruleId\": " + json_string(f.code) +
         ", \"level\": " + json_string(severity_name(f.severity)) +
         ", \"message\": {\"text\": " + json_string(message) + "}, \"locations\": [" + location +
         "]}";
}

}  // namespace

std::string findings_sarif(const std::vector<Finding>& findings) {
  std::string text =
      "{\"version\": \"2.1.0\",\n"
      " \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      " \"runs\": [{\n"
      "  \"tool\": {\"driver\": {\"name\": \"terravel\", \"version\": " +
      json_string(TERRAVEL_VERSION_TEXT) + ",\n      \"rules\": [" + sarif_rules(findings) +
      "]}},\n  \"results\": [";
  for (std::size_t i = 0; i < findings.size(); ++i)
    text += (i ? ",\n    " : "\n    ") + sarif_result(findings[i]);
  return text + "]\n }]\n}\n";
}

int run_check(const CheckOptions& options, std::FILE* out) {
  const bool trouble_before = had_trouble();
  const std::vector<Finding> findings = check_world();
  // An input that is there and cannot be read (a picture the reader refuses).
  const bool trouble = had_trouble() && !trouble_before;
  if (options.format == CheckFormat::json) {
    std::fputs(findings_json(findings).c_str(), out);
  } else if (options.format == CheckFormat::sarif) {
    std::fputs(findings_sarif(findings).c_str(), out);
  } else {
    if (!options.quiet)
      for (const Finding& f : findings) print_finding(f, out);
    std::fprintf(out, "%s\n", check_summary(findings).c_str());
  }
  std::fflush(out);
  return trouble ? kExitTrouble : check_status(findings);
}

}  // namespace terravel
