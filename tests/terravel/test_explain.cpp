// terravel explain: on a small painted world whose rules are known, each stage's step names the
// record that must have acted (found here through the readers, by its key), and what explain
// reports of every cell equals what the compile wrote into the map and statics files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/tools/explain.h"
#include "extract/world_files.h"
#include "output/map_file.h"
#include "picture_saves.h"
#include "scripts/tables.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kSide = 64;
constexpr std::uint32_t kMeadow = 0x48A038, kForest = 0x1F6B2A, kDeepSea = 0x14306E,
                        kBeach = 0xEEDCA0, kShallow = 0x2A5CA8, kRock = 0x7C7C84, kCliff = 0x5A4A3C;

// A meadow with a deep sea and its beach to the west, a forest to the north-east, a rock
// mountain to the south-east and a run of cliff to the south-west; two hand-made patches.
void make_world(const fs::path& dir) {
  testing::copy_example_world(dir);
  std::vector<std::vector<std::uint32_t>> karte(kSide, std::vector<std::uint32_t>(kSide, kMeadow));
  const auto paint = [&](std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1,
                         std::uint32_t colour) {
    for (std::size_t y = y0; y < y1; ++y)
      for (std::size_t x = x0; x < x1; ++x) karte[y][x] = colour;
  };
  paint(0, 0, 12, 40, kDeepSea);
  paint(12, 0, 16, 40, kBeach);
  paint(40, 0, kSide, 20, kForest);
  paint(28, 28, kSide, kSide, kRock);
  paint(2, 55, 20, 56, kCliff);
  testing::write_bmp24(dir / "bmp" / "karte.bmp", karte);
  // Grey 128 adds nothing to the altitudes.
  std::vector<std::vector<std::uint32_t>> mapz(kSide, std::vector<std::uint32_t>(kSide, 0x808080));
  testing::write_bmp24(dir / "bmp" / "mapz.bmp", mapz);
  std::ofstream(dir / "addfiles" / "addfile.dat", std::ios::binary)
      << "##########-two-patches\n0ABC 22 44 5 one\n0ABD 23 44 7 two\n";
}

void compile(const fs::path& dir, const std::string& draws, const std::string& statics = "1") {
  const testing::RunResult run = testing::run_terravel_with_args(
      dir,
      {"compile", "--rect", "0", "0", std::to_string(kSide), std::to_string(kSide), "--draws",
       draws, "--statics", statics},
      "", "5");
  ASSERT_EQ(run.status, 0) << run.err;
}

// The line of a record the readers give, by its position.
struct Lines {
  RuleTables tables;
  RuleTableLines lines;
  explicit Lines(const fs::path& dir) {
    for (const RuleTableEntry& entry : kRuleTables)
      if (entry.read) entry.read(dir / "scripts", tables, &lines);
  }
};

template <typename Rules, typename Pick>
int line_of(const Rules& rules, const std::vector<int>& lines, Pick pick) {
  for (std::size_t i = 0; i < rules.size(); ++i)
    if (pick(rules[i])) return lines[i];
  return -1;
}

bool has(const std::vector<std::int32_t>& list, std::uint32_t colour) {
  return std::find(list.begin(), list.end(), static_cast<std::int32_t>(colour)) != list.end();
}

// The last step of a stage from a file: the one whose record decided.
const ExplainedStep* step_of(const ExplainedCell& cell, TraceStage stage, const std::string& file) {
  const ExplainedStep* last = nullptr;
  for (const ExplainedStep& s : cell.steps)
    if (s.stage == stage && s.file == file) last = &s;
  return last;
}

class ExplainWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    make_world(dir_->path());
    compile(dir_->path(), "sequential");
    testing::ScopedCwd cwd(dir_->path());
    std::vector<std::string> notes;
    explanation_ = new Explanation({0, 0, kSide, kSide}, notes);
    notes_ = notes;
    lines_ = new Lines(dir_->path());
  }
  static void TearDownTestSuite() {
    delete lines_;
    delete explanation_;
    delete dir_;
  }
  static inline TempDir* dir_ = nullptr;
  static inline Explanation* explanation_ = nullptr;
  static inline Lines* lines_ = nullptr;
  static inline std::vector<std::string> notes_;
};

TEST_F(ExplainWorld, EachStageNamesTheRecordThatActed) {
  const RuleTables& t = lines_->tables;
  const RuleTableLines& l = lines_->lines;
  EXPECT_TRUE(notes_.empty()) << notes_.front();
  struct Case {
    const char* what;
    int x, y;
    TraceStage stage;
    std::string file;
    int line;
  };
  const Case cases[] = {
      // The sea's edge becomes shallow sea, whose coast rule meets the beach to its east.
      {"coast marking", 11, 30, TraceStage::coast_marking, "scripts/color_coast.txt",
       line_of(t.colours.coast, l.colours.coast,
               [](const ColorRule& r) { return r.colour == kShallow; })},
      {"coast transition", 11, 30, TraceStage::coast, "scripts/ite_tex_coast.txt",
       line_of(t.coast_rules, l.coast_rules,
               [](const CoastRule& r) {
                 return r.own_colour == static_cast<std::int32_t>(kShallow) &&
                        has(r.other_colours, kBeach);
               })},
      // The meadow west of the forest: the first rule of meadow against forest (or any colour).
      {"smoothed edge", 39, 10, TraceStage::texture, "scripts/texture_smooth.txt",
       line_of(t.texture_smooth, l.texture_smooth,
               [](const TextureSmoothRule& r) {
                 return has(r.own_colours, kMeadow) &&
                        (has(r.other_colours, kForest) || has(r.other_colours, 0));
               })},
      // The middle of the rock: its record reaches the deepest ring.
      {"mountain ring", 45, 45, TraceStage::mountains, "scripts/color_mntn.txt",
       line_of(t.mountains, l.mountains,
               [](const MountainRecord& r) { return r.colour == kRock; })},
      {"mountain top", 45, 45, TraceStage::mountain_tops, "scripts/color_mntn.txt",
       line_of(t.mountains, l.mountains,
               [](const MountainRecord& r) { return r.colour == kRock; })},
      // Inside the forest: its tree, from the first items_smooth rule of the forest.
      {"item smoothing", 50, 10, TraceStage::item_smoothing, "scripts/items_smooth.txt",
       line_of(t.items_smooth, l.items_smooth,
               [](const ItemsSmoothRule& r) { return has(r.own_colours, kForest); })},
      // A run of cliff along x with meadow above and below: group 0's first record.
      {"cliff", 10, 55, TraceStage::cliffs, "scripts/texture_cliff.txt", l.cliffs.at(0)},
      {"add-file patch", 23, 44, TraceStage::add_file, "addfiles/addfile.dat", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.line, 0);
    const ExplainedCell cell = explanation_->cell(c.x, c.y);
    const ExplainedStep* step = step_of(cell, c.stage, c.file);
    ASSERT_NE(step, nullptr) << explained_text(cell, explanation_->made());
    EXPECT_EQ(step->line, c.line) << step->what;
    EXPECT_FALSE(step->record.empty());
  }
  const ExplainedCell rock = explanation_->cell(45, 45);
  EXPECT_NE(step_of(rock, TraceStage::mountains, "scripts/color_mntn.txt")->what.find("ring 6"),
            std::string::npos);
  EXPECT_NE(explanation_->cell(23, 44).steps.back().what.find("tile 0x0ABD, altitude 7"),
            std::string::npos);
}

TEST_F(ExplainWorld, AnItemNamesItsBlockAndChoice) {
  const RuleTables& t = lines_->tables;
  const RuleTableLines& l = lines_->lines;
  int seen = 0;
  for (int x = 20; x < 40 && seen < 5; ++x) {
    for (int y = 22; y < 50 && seen < 5; ++y) {
      const ExplainedCell cell = explanation_->cell(x, y);
      for (const ExplainedStep& s : cell.steps) {
        if (s.stage != TraceStage::items || s.what.find("), item 0x") == std::string::npos)
          continue;
        // The block on that line is one of the cell's colour, and holds the tile placed.
        const auto block = std::find(l.items.begin(), l.items.end(), s.line) - l.items.begin();
        ASSERT_LT(static_cast<std::size_t>(block), t.items.size()) << s.what;
        const ItemBlock& b = t.items[static_cast<std::size_t>(block)];
        EXPECT_EQ(static_cast<std::uint32_t>(b.colour), kMeadow);
        bool holds = false;
        for (const ItemChoice& choice : b.choices)
          for (const ItemPart& part : choice.parts)
            holds = holds || s.what.find("item " + trace_tile(part.tile)) != std::string::npos;
        EXPECT_TRUE(holds) << s.what;
        ++seen;
      }
    }
  }
  EXPECT_GT(seen, 0);
}

// What explain reports of every cell is what the compile wrote, in both draw modes and with
// each kind of statics: the statics files, statics.wsc, or the statics files without a map.
struct Written {
  const char* draws;
  const char* statics;
};
class ExplainAgrees : public ::testing::TestWithParam<Written> {};

TEST_P(ExplainAgrees, WithTheMapAndStaticsFiles) {
  const Written w = GetParam();
  TempDir dir;
  make_world(dir.path());
  compile(dir.path(), w.draws, w.statics);
  testing::ScopedCwd cwd(dir.path());
  std::vector<std::string> notes;
  const Explanation explanation({0, 0, kSide + 8, kSide}, notes);
  EXPECT_TRUE(notes.empty());
  const bool map_written = std::string(w.statics) != "3";
  const FileImage map = map_written ? read_map_image("world.map") : FileImage{};
  const WorldItems items = std::string(w.statics) == "2"
                               ? read_world_item_script("statics.wsc")
                               : read_statics_files("statics.idx", "statics.dat");
  int stepped = 0;
  for (int x = 0; x < kSide + 8; ++x) {
    for (int y = 0; y < kSide; ++y) {
      const ExplainedCell cell = explanation.cell(x, y);
      ASSERT_EQ(cell.tile.has_value(), map_written);
      if (map_written) {
        const std::uint8_t* record = map.bytes().data() + map_record_offset(x, y);
        ASSERT_EQ(*cell.tile, record[0] | record[1] << 8) << x << ", " << y;
        ASSERT_EQ(static_cast<std::int8_t>(*cell.altitude), static_cast<std::int8_t>(record[2]))
            << x << ", " << y;
      }
      std::vector<StaticItem> written;
      for (const PlacedItem& p :
           items.block(static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
                       static_cast<std::size_t>(y / 8)))
        if (p.x == x && p.y == y) written.push_back(p.item);
      ASSERT_EQ(cell.items.size(), written.size()) << x << ", " << y;
      for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(cell.items[i].tile & 0xFFFF, written[i].tile);
        EXPECT_EQ(static_cast<std::int8_t>(cell.items[i].z),
                  static_cast<std::int8_t>(written[i].z));
      }
      EXPECT_EQ(cell.inside, x < kSide);
      if (!cell.inside) {
        EXPECT_TRUE(cell.steps.empty()) << x << ", " << y;
      }
      if (!cell.steps.empty()) ++stepped;
    }
  }
  EXPECT_EQ(stepped, kSide * kSide);  // every cell of the rectangle was converted at least
}

INSTANTIATE_TEST_SUITE_P(Files, ExplainAgrees,
                         ::testing::Values(Written{"sequential", "1"}, Written{"local", "1"},
                                           Written{"local", "2"}, Written{"sequential", "3"}));

TEST(Explain, SaysWhenTheWorldHasNoStateOrItsInputsChanged) {
  TempDir dir;
  make_world(dir.path());
  {
    testing::ScopedCwd cwd(dir.path());
    std::vector<std::string> notes;
    Explanation explanation({1, 1, 2, 2}, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(".terravel-made"), std::string::npos) << notes[0];
    // Without a state, the world's settings say how a compile would make it.
    dir.write("terravel-settings.txt", "settings-version 1\ndraws local\nseed 5\nfactor 700\n");
    notes.clear();
    Explanation by_settings({1, 1, 2, 2}, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("with local draws and seed 5"), std::string::npos) << notes[0];
    EXPECT_NE(by_settings.made().find("factor 700"), std::string::npos) << by_settings.made();
    std::filesystem::remove(dir / "terravel-settings.txt");
  }
  compile(dir.path(), "local");
  dir.write("addfiles/addfile.dat", "0ABC 1 1 5 one\n");
  const testing::RunResult run =
      testing::run_terravel_with_args(dir.path(), {"explain", "1", "1", "--format", "json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("terravel: the inputs changed since the last compile"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("\"stage\": \"add_file\", \"stage_name\": \"add-file\", "
                         "\"file\": \"addfiles/addfile.dat\", \"line\": 1"),
            std::string::npos)
      << run.out;
}

// The altitude step names the picture the compile read: mapz.png where that is the one there.
TEST(Explain, TheAltitudeStepNamesThePictureRead) {
  TempDir dir;
  make_world(dir.path());
  const std::string png = picture_saves::encode(
      picture_saves::Pixels(kSide, std::vector<std::uint32_t>(kSide, 0x8A8A8A)),
      picture_saves::Save::png_grey);
  if (png.empty()) GTEST_SKIP() << "this build reads no PNG";
  fs::remove(dir / "bmp" / "mapz.bmp");
  dir.write("bmp/mapz.png", png);
  compile(dir.path(), "sequential");
  const testing::RunResult run =
      testing::run_terravel_with_args(dir.path(), {"explain", "20", "20", "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"file\": \"bmp/mapz.png\""), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("mapz.bmp"), std::string::npos) << run.out;
}

TEST(Explain, TheHeadlineNamesWhatTheTablesName) {
  ExplainedCell cell;
  cell.x = 3;
  cell.y = 4;
  cell.painted = 0x48A038;
  cell.colour = 0x112233;
  cell.tile = 0x0123;
  cell.altitude = 13;
  cell.items = {{0x0E12, 12, 0}, {0x0E99, 30, 0}};
  WorldNames names;
  names.colours = {{0x48A038, 20, "wet meadow"}};
  names.tables.groups = {{20, "Meadow"}};
  names.tables.items = {{0x0E12, "hay stack"}};
  names.tile_groups = {{0x0123, 20}};
  const std::string text = explained_text(cell, "a test", &names);
  for (const char* line : {"painted #48A038 (wet meadow), after the stages #112233\n",
                           "tile 0x0123 (Meadow), altitude 13\n",
                           "items: 0x0E12 (hay stack) at 12 (hue 0), 0x0E99 at 30 (hue 0)\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // Without names, the numbers alone.
  EXPECT_NE(explained_text(cell, "a test").find("tile 0x0123, altitude 13\n"), std::string::npos);
}

TEST(Explain, RefusesACellOutsideTheMap) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"explain", "6144", "0"},
                                               {"explain", "1"},
                                               {"explain", "1", "2", "--format", "xml"}}) {
    const testing::RunResult run = testing::run_terravel_with_args(dir.path(), args);
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_NE(run.err.find("explain"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace terravel
