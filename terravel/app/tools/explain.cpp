/*
 * Explains how a cell of the world got its values by running the compile again with a trace on a
 * target rectangle. The Explanation constructor settles which settings to replay, runs the replay,
 * copies the target's cells and then lets the world go. After that cell() joins the kept values
 * with the traced events and looks up the file and line behind each step. explained_text and
 * explained_json only format that result, and run_explain takes one cell through the whole path.
 * File places are kept relative to the world folder, which is the current directory when the
 * object is made.
 */
#include "app/tools/explain.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "app/world/jobs.h"
#include "app/world/world_folder.h"
#include "app/world/world_settings.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "output/map_file.h"
#include "scripts/table_text.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace {

// Where the altitudes of a step come from, for its line: the altitude picture
// the compile reads in the world folder `root` (mapz.bmp, or mapz.png).
std::string altitude_source(const std::filesystem::path& root) {
  // The .bmp name is the fallback that stays when picture_path throws; otherwise the name of the
  // picture it found replaces it.
  std::filesystem::path file = kBitmapsFolder / (std::string(kAltitudePicture) + ".bmp");
  try {
    // Only the file name is taken from the result, so the place stays relative to the world folder
    // like those of the tables.
    file = kBitmapsFolder / picture_path(root / kBitmapsFolder, kAltitudePicture).filename();
  } catch (const BitmapFileError&) {
    // Both pictures there: the compile refused them, and the replay says so.
  }
  return file.generic_string();
}

// The readers' findings and the jobs' console lines are left out while the
// compile is replayed: the compile printed them when it ran.
class Silence : public DiagnosticSink {
 public:
  Silence() : scope_(*this) {}
  void report(const Finding&) override {}

 private:
  // Members are built in this order and destroyed in reverse, so the sink scope ends before the
  // quiet console does.
  QuietConsole quiet_;
  ScopedSink scope_;
};

// Puts the settings of a compile in one phrase, for example "local draws, seed 7, statics 1,
// factor 2, the whole map". The report and the JSON both carry it unchanged.
std::string made_text(const WorldState& s) {
  std::string text = std::string(s.local_draws ? "local" : "sequential") + " draws, seed " +
                     std::to_string(s.seed) + ", statics " + std::to_string(s.statics) +
                     ", factor " + std::to_string(s.factor) + ", ";
  // A default-constructed rectangle stands for the whole map, so its numbers are not printed.
  if (s.rect == Rect{})
    text += "the whole map";
  else
    text += "the rectangle " + std::to_string(s.rect.min_x) + " " + std::to_string(s.rect.min_y) +
            " " + std::to_string(s.rect.max_x) + " " + std::to_string(s.rect.max_y);
  if (!s.whole) text += " (an update: the cells outside it are older)";
  return text;
}

const std::vector<int>* lines_of(const RuleTableLines& l, Table t) {
  switch (t) {
    case Table::items:
      return &l.items;
    case Table::color_coast:
      return &l.colours.coast;
    case Table::color_area:
      return &l.colours.area;
    case Table::color_mntn:
      return &l.mountains;
    case Table::texture_area:
      return &l.groups;
    case Table::ite_tex_coast:
      return &l.coast_rules;
    case Table::texture_smooth:
      return &l.texture_smooth;
    case Table::items_smooth:
      return &l.items_smooth;
    case Table::texture_cliff:
      return &l.cliffs;
  }
  return nullptr;
}

// Strips blanks at both ends. The \r matters: text_of reads in binary mode and splits at \n alone,
// so a line "\t12 5\r" arrives whole and leaves here as "12 5". A line of blanks gives an empty
// string.
std::string trimmed(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string_view::npos) return {};
  const std::size_t to = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(from, to - from + 1));
}

// What the last compile wrote.
struct CompilePlanView {
  bool map = true;
  bool statics = true;
};

}  // namespace

// The state behind an Explanation. The world lives only while the constructor runs; the trace, the
// kept cells, the tables' line numbers and the settings stay for later calls of cell().
struct Explanation::Replay {
  explicit Replay(const Rect& target) : trace(target) {}

  std::filesystem::path root = std::filesystem::current_path();
  std::unique_ptr<World> world = std::make_unique<World>();
  CellTrace trace;
  // What the replay left in the cells of the target, kept once the world is gone.
  struct Kept {
    std::int32_t colour = 0;
    std::uint16_t tile = 0;
    std::int32_t z = 0;
    std::vector<StaticItem> items;
  };
  // One entry for each cell of the target, column by column. The constructor's loops fill it in
  // the order that at() computes.
  std::vector<Kept> kept;
  Rect rect;
  // The target's upper bounds are exclusive. With a target from (10, 20) to (12, 23) a column has
  // 3 cells, so (11, 22) is at 1 * 3 + 2 = 5, the last of six. There is no range check: x and y
  // must lie in the target.
  const Kept& at(int x, int y) const {
    const Rect& t = trace.target();
    return kept[static_cast<std::size_t>(x - t.min_x) *
                    static_cast<std::size_t>(t.max_y - t.min_y) +
                static_cast<std::size_t>(y - t.min_y)];
  }
  RuleTables tables;
  RuleTableLines lines;
  WorldState state;
  CompilePlanView plan;
  // The lines of the files named by the steps, read once.
  mutable std::map<std::string, std::vector<std::string>> texts;

  // The entry is made before the file is opened, so a file that can't be opened is remembered as
  // having no lines and isn't tried again. The returned reference stays valid when other files are
  // added, since a std::map doesn't move its elements. Though const, this changes the cache, so
  // concurrent calls need a lock.
  const std::vector<std::string>& text_of(const std::string& file) const {
    auto [it, fresh] = texts.try_emplace(file);
    if (!fresh) return it->second;
    if (std::FILE* f = std::fopen((root / file).string().c_str(), "rb")) {
      std::string line;
      for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
          it->second.push_back(std::move(line));
          // A moved-from string has no specified content, so it is cleared before the next line is
          // gathered.
          line.clear();
        } else {
          line.push_back(static_cast<char>(c));
        }
      }
      // Keeps a last line that has no newline; a file that ends in one gets no extra empty line.
      if (!line.empty()) it->second.push_back(std::move(line));
      std::fclose(f);
    }
    return it->second;
  }

  // Where a step came from: file and line.
  std::pair<std::string, int> place(const TraceSource& s) const {
    switch (s.kind) {
      case TraceSource::Kind::none:
        return {"", 0};
      case TraceSource::Kind::add_file:
        return {kAddFile.generic_string(), s.line};
      case TraceSource::Kind::mapz:
        return {altitude_source(root), 0};
      case TraceSource::Kind::table:
        break;
    }
    const std::string file = (kScriptsFolder / table_file(s.table)).generic_string();
    const std::vector<int>* l = lines_of(lines, s.table);
    const int line = l && s.record >= 0 && static_cast<std::size_t>(s.record) < l->size()
                         ? (*l)[static_cast<std::size_t>(s.record)]
                         : 0;
    return {file, line};
  }

  std::string record_text(const std::string& file, int line) const {
    if (file.empty() || line <= 0) return {};  // a picture has no lines
    const std::vector<std::string>& text = text_of(file);
    // Lines count from 1. A number past the end of the file as it is read now gives no text
    // instead of a read out of bounds.
    if (static_cast<std::size_t>(line) > text.size()) return {};
    return trimmed(text[static_cast<std::size_t>(line - 1)]);
  }
};

Explanation::Explanation(const Rect& target, std::vector<std::string>& notes)
    : target_(target), replay_(std::make_unique<Replay>(target)) {
  Replay& r = *replay_;
  std::string error;
  const std::optional<WorldState> state = read_state(kWorldStateFile, error);
  // A recorded state supplies the settings of the replay. Changed inputs or another world size
  // only add a note, and the replay goes ahead with the inputs as they are now.
  if (state) {
    r.state = *state;
    const InputChanges changes = compare_inputs(*state, print_inputs());
    if (changes.any())
      notes_.push_back("the inputs changed since the last compile (" + changes.summary() +
                       "): this explains them as they are now, not the world's files");
    if (state->size != world_size())
      notes_.push_back("the last compile made a " + state->size.text() + " world: this explains " +
                       "one of " + world_size().text() + ", the size the settings name");
  } else {
    // As `compile` would make it: the world's settings, else its defaults.
    r.state = print_inputs();
    std::string unusable;
    // Settings that can't be loaded count as defaults, so each value below falls back on its own.
    const WorldSettings settings = load_world_settings(unusable).value_or(WorldSettings{});
    r.state.local_draws = settings.draws == DrawMode::local;
    // compile_seed() is asked only when the settings name no seed. The note below tells the seed
    // used.
    r.state.seed = settings.seed ? *settings.seed : compile_seed();
    r.state.statics = settings.statics.value_or(r.state.statics);
    r.state.factor = settings.factor.value_or(r.state.factor);
    r.state.altitude_bitmap = settings.altitude_bitmap.value_or(false);
    notes_.push_back(error + ": no record of the last compile; this explains a compile of the " +
                     "inputs as they are now, with " +
                     (r.state.local_draws ? "local" : "sequential") + " draws and seed " +
                     std::to_string(r.state.seed));
  }
  // Must come after both branches, since either one may have filled the state.
  made_ = made_text(r.state);
  const CompileAnswers answers = answers_from_state(r.state);
  // The statics mode decides what the compile wrote: items_only leaves the map file alone, none
  // leaves the items alone. cell() uses these flags to hide values that the replay computed but
  // the compile did not write.
  r.plan.map = answers.statics != StaticsMode::items_only;
  r.plan.statics = answers.statics != StaticsMode::none;
  {
    // The block ends the silence right after the replay.
    Silence silence;
    replay_compile(*r.world, answers, r.trace, r.tables, r.lines);
  }
  // The grids are large: the cells of the target are kept, the world let go.
  const World& world = *r.world;
  // Copied now because cell() needs it after the world is gone.
  r.rect = world.rect;
  for (int x = target.min_x; x < target.max_x; ++x) {
    for (int y = target.min_y; y < target.max_y; ++y) {
      Replay::Kept k{world.karte.get(x, y), world.tile.get(x, y), world.z.get(x, y), {}};
      if (Grid<std::int32_t>::inside(x, y)) {
        // A head of 0 means the cell has no chain. An item is copied only while its node has a
        // successor, so the node that ends the chain adds nothing: a chain of three nodes gives
        // two items, in chain order.
        std::uint32_t node = world.statics.head(x, y);
        if (node != 0)
          for (std::uint32_t next; (next = world.statics.next(node)) != 0; node = next)
            k.items.push_back(world.statics.item(node));
      }
      r.kept.push_back(std::move(k));
    }
  }
  // From here on the pointer is null, so later calls must read the kept cells.
  r.world.reset();
  notes.insert(notes.end(), notes_.begin(), notes_.end());
}

// Defined here, where Replay is a complete type, because the unique_ptr needs that to delete it.
Explanation::~Explanation() = default;

const std::filesystem::path& Explanation::root() const { return replay_->root; }

// Expects a cell of the target given to the constructor, as at() does not check.
ExplainedCell Explanation::cell(int x, int y) const {
  const Replay& r = *replay_;
  const Replay::Kept& k = r.at(x, y);
  ExplainedCell c;
  c.x = x;
  c.y = y;
  c.painted = r.trace.painted(x, y);
  c.colour = k.colour;
  c.inside = r.rect.contains(x, y);
  c.map_written = r.plan.map;
  c.statics_written = r.plan.statics;
  // Three cases for the map. Inside the rectangle the replayed values count. Outside it, a whole
  // compile gives the filler tile at altitude 0. After an update, the cells outside keep older
  // values that the replay can't know, so tile and altitude stay unset.
  if (c.map_written && c.inside) {
    c.tile = k.tile;
    c.altitude = k.z;
  } else if (c.map_written && r.state.whole) {
    c.tile = kFillerTile;
    c.altitude = 0;
  }
  if (c.statics_written && c.inside) c.items = k.items;
  // An item placed from inside onto a cell outside the rectangle is not written.
  if (!c.inside) return c;
  for (const TraceEvent* e : r.trace.events_at(x, y)) {
    ExplainedStep step;
    step.stage = e->stage;
    std::tie(step.file, step.line) = r.place(e->source);
    step.record = r.record_text(step.file, step.line);
    // A step without a group leaves the group's file empty, which both formats test for.
    if (e->group.kind != TraceSource::Kind::none)
      std::tie(step.group_file, step.group_line) = r.place(e->group);
    step.what = e->what;
    c.steps.push_back(std::move(step));
  }
  return c;
}

const char* trace_stage_name(TraceStage stage) { return stage_words(stage); }

const char* trace_stage_key(TraceStage stage) { return stage_key(stage); }

namespace {

std::string place_text(const std::string& file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// " (NAME)" for a name the tables give, else nothing.
std::string named(const std::string* name) { return name ? " (" + *name + ")" : ""; }

std::string item_text(const StaticItem& item, const WorldNames* names) {
  return trace_tile(item.tile) +
         (names ? named(names->item_name(static_cast<std::uint16_t>(item.tile))) : "") + " at " +
         std::to_string(item.z) + " (hue " + std::to_string(item.hue) + ")";
}

}  // namespace

std::string explained_text(const ExplainedCell& c, const std::string& made,
                           const WorldNames* names) {
  // A block is 8 by 8 cells and blocks are numbered down each column. With 512 rows of blocks,
  // cell (100, 50) is in block (12, 6), number 12 * 512 + 6 = 6150.
  const int bx = c.x / 8, by = c.y / 8;
  auto colour_name = [&](std::int32_t colour) {
    // Only the low 24 bits are looked up, so higher bits in the stored colour don't hide its name.
    return names ? named(names->colour_name(static_cast<std::uint32_t>(colour) & 0xFFFFFF)) : "";
  };
  std::string t = "cell (" + std::to_string(c.x) + ", " + std::to_string(c.y) + "), block " +
                  std::to_string(bx * blocks_y() + by) + " (" + std::to_string(bx) + ", " +
                  std::to_string(by) + ")\n";
  t += "painted " + trace_colour(c.painted) + colour_name(c.painted) + ", after the stages " +
       trace_colour(c.colour) + colour_name(c.colour) + "\n";
  // cell() sets tile and altitude together, so testing the tile covers both.
  if (c.tile)
    t += "tile " + trace_tile(*c.tile) +
         (names ? named(names->tile_name(static_cast<std::uint16_t>(*c.tile))) : "") +
         ", altitude " + std::to_string(*c.altitude) + "\n";
  else
    t += c.map_written ? "tile and altitude: as the map file held them before the last compile\n"
                       : "tile and altitude: not written by the last compile (statics 3)\n";
  if (!c.statics_written) {
    t += "items: not written by the last compile\n";
  } else {
    t += "items:";
    if (c.items.empty()) t += " none";
    for (std::size_t i = 0; i < c.items.size(); ++i)
      t += (i ? ", " : " ") + item_text(c.items[i], names);
    t += "\n";
  }
  t += "made with " + made + "\n";
  if (!c.inside)
    t += "\nThe cell lies outside the rectangle the last compile worked on: no rule set it.\n";
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const ExplainedStep& s = c.steps[i];
    // Prints a stage's heading when it differs from that of the step before, so a stage that comes
    // back later gets its heading again.
    if (i == 0 || c.steps[i - 1].stage != s.stage)
      t += std::string("\n") + trace_stage_name(s.stage) + "\n";
    t +=
        "  " + (s.file.empty() ? std::string() : place_text(s.file, s.line) + ": ") + s.what + "\n";
    if (!s.record.empty()) t += "    | " + s.record + "\n";
    if (!s.group_file.empty())
      t += "    the group: " + place_text(s.group_file, s.group_line) + "\n";
  }
  if (c.inside && c.steps.empty()) t += "\nNo stage changed this cell.\n";
  return t;
}

std::string explained_json(const ExplainedCell& c, const std::string& made) {
  const int bx = c.x / 8, by = c.y / 8;
  // Tiles go out as strings in trace_tile's form, altitudes as plain numbers, and an unset value
  // as null.
  auto opt = [](const std::optional<std::int32_t>& v, bool tile) {
    if (!v) return std::string("null");
    return tile ? json_string(trace_tile(*v)) : std::to_string(*v);
  };
  std::string j = "{\"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y) +
                  ", \"block\": {\"x\": " + std::to_string(bx) + ", \"y\": " + std::to_string(by) +
                  ", \"number\": " + std::to_string(bx * blocks_y() + by) + "}" +
                  ", \"painted\": " + json_string(trace_colour(c.painted)) +
                  ", \"colour\": " + json_string(trace_colour(c.colour)) +
                  ", \"tile\": " + opt(c.tile, true) + ", \"altitude\": " + opt(c.altitude, false) +
                  ", \"items\": ";
  // null means that the compile wrote no items; an empty list means that it did but this cell has
  // none.
  if (!c.statics_written) {
    j += "null";
  } else {
    j += "[";
    for (std::size_t i = 0; i < c.items.size(); ++i)
      j += std::string(i ? ", " : "") + "{\"tile\": " + json_string(trace_tile(c.items[i].tile)) +
           ", \"z\": " + std::to_string(c.items[i].z) +
           ", \"hue\": " + std::to_string(c.items[i].hue) + "}";
    j += "]";
  }
  j += ", \"inside\": " + std::string(c.inside ? "true" : "false") +
       ", \"made\": " + json_string(made) + ",\n \"steps\": [";
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const ExplainedStep& s = c.steps[i];
    j += std::string(i ? ",\n  " : "\n  ") +
         "{\"stage\": " + json_string(trace_stage_key(s.stage)) +
         ", \"stage_name\": " + json_string(trace_stage_name(s.stage)) +
         ", \"file\": " + (s.file.empty() ? "null" : json_string(s.file)) +
         ", \"line\": " + (s.line > 0 ? std::to_string(s.line) : "null") +
         ", \"record\": " + (s.record.empty() ? "null" : json_string(s.record)) + ", \"group\": " +
         (s.group_file.empty()
              ? std::string("null")
              : "{\"file\": " + json_string(s.group_file) + ", \"line\": " +
                    (s.group_line > 0 ? std::to_string(s.group_line) : "null") + "}") +
         ", \"what\": " + json_string(s.what) + "}";
  }
  return j + "]}\n";
}

int run_explain(const ExplainOptions& options) {
  std::vector<std::string> notes;
  // The upper bounds are exclusive, so this target is a single cell.
  const Explanation explanation({options.x, options.y, options.x + 1, options.y + 1}, notes);
  for (const std::string& note : notes) warn(note);
  const ExplainedCell cell = explanation.cell(options.x, options.y);
  // The names are loaded for the text report only, as the JSON form doesn't take them.
  const WorldNames names = options.json ? WorldNames{} : world_names();
  const std::string text = options.json ? explained_json(cell, explanation.made())
                                        : explained_text(cell, explanation.made(), &names);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace terravel
