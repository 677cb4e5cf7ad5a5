// The world's state file and compile --incremental: after any edit of a world's inputs, the
// incremental compile writes byte for byte the world a full compile with local draws of the
// edited inputs writes; the state file reads back what was written and names the line of a fault.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/compile/incremental.h"
#include "app/compile/world_state.h"
#include "app/world/jobs.h"
#include "core/parallel.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::read_text;
using testing::TempDir;

constexpr std::uint32_t kSeed = 11;

// --- Small worlds and their bitmaps ------------------------------------------------------------

void make_world_folder(const fs::path& to, int width, int height) {
  testing::copy_example_world(to);
  ASSERT_EQ(testing::run_worldgen("--size " + std::to_string(width) + " " + std::to_string(height) +
                                  " '" + to.string() + "'"),
            0);
}

// A 24-bit bitmap in memory, pixel (x, y) counted from the top.
struct Picture {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0, offset = 0, stride = 0;
  explicit Picture(const fs::path& file) : bytes(read_bytes(file)) {
    auto get32 = [&](std::size_t at) {
      return static_cast<int>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                              bytes[at + 3] << 24);
    };
    offset = get32(10);
    width = get32(18);
    height = get32(22);
    stride = (width * 3 + 3) & ~3;
  }
  std::uint8_t* at(int x, int y) {
    const int row = height > 0 ? height - 1 - y : y;
    return &bytes[static_cast<std::size_t>(offset + row * stride + x * 3)];
  }
  int rows() const { return height < 0 ? -height : height; }
  void save(const fs::path& file) const {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

// Paints `strokes` discs of radius up to 9 into a bitmap, centred at random or, with `edges`,
// on its borders; karte.bmp takes colours it already holds, mapz.bmp random greys.
void paint_strokes(const fs::path& file, std::mt19937& random, int strokes, bool edges) {
  Picture pic(file);
  std::vector<std::uint32_t> colours;
  {
    std::set<std::uint32_t> seen;
    for (int y = 0; y < pic.rows(); y += 7)
      for (int x = 0; x < pic.width; x += 7) {
        const std::uint8_t* p = pic.at(x, y);
        seen.insert(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
      }
    colours.assign(seen.begin(), seen.end());
  }
  const bool grey = file.filename() == "mapz.bmp";
  for (int s = 0; s < strokes; ++s) {
    int cx = static_cast<int>(random() % static_cast<unsigned>(pic.width));
    int cy = static_cast<int>(random() % static_cast<unsigned>(pic.rows()));
    if (edges) (s % 2 ? cx : cy) = (random() % 2) ? 0 : (s % 2 ? pic.width : pic.rows()) - 1;
    const int radius = 1 + static_cast<int>(random() % 9);
    const std::uint32_t c = grey ? static_cast<std::uint32_t>(random() % 40) * 0x010101u
                                 : colours[random() % colours.size()];
    for (int y = cy - radius; y <= cy + radius; ++y)
      for (int x = cx - radius; x <= cx + radius; ++x) {
        if (x < 0 || y < 0 || x >= pic.width || y >= pic.rows()) continue;
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
        std::uint8_t* p = pic.at(x, y);
        p[0] = static_cast<std::uint8_t>(c), p[1] = static_cast<std::uint8_t>(c >> 8),
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
  }
  pic.save(file);
}

void replace_in(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = read_text(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary) << text;
}

// --- Compiles ----------------------------------------------------------------------------------

CompileAnswers local_answers(int statics, bool altitude_bitmap) {
  CompileAnswers a;
  a.seed = kSeed;
  a.draws = DrawMode::local;
  a.statics = statics_mode_from_answer(statics);
  a.bitmap = altitude_bitmap ? BitmapMode::altitude : BitmapMode::none;
  a.item_factor = [] { return 300; };
  return a;
}

void compile_in(const fs::path& dir, const CompileAnswers& a) {
  testing::ScopedCwd cwd(dir);
  auto world = testing::make_world();
  ::testing::internal::CaptureStdout();
  run_compile_job(*world, a);
  ::testing::internal::GetCapturedStdout();
}

// The files a world of the statics mode is made of.
std::vector<std::string> world_files(int statics, bool altitude_bitmap) {
  std::vector<std::string> files;
  if (statics != 3) files.push_back("world.map");
  if (statics == 1 || statics == 3) files.insert(files.end(), {"statics.idx", "statics.dat"});
  if (statics == 2) files.push_back("statics.wsc");
  if (altitude_bitmap) files.push_back("bmp/mapz_xxl.bmp");
  return files;
}

void copy_inputs(const fs::path& from, const fs::path& to) {
  fs::create_directories(to / "bmp");
  fs::copy(from / "scripts", to / "scripts", fs::copy_options::recursive);
  fs::copy(from / "addfiles", to / "addfiles", fs::copy_options::recursive);
  fs::copy_file(from / "config.dat", to / "config.dat");
  fs::copy_file(from / "bmp/karte.bmp", to / "bmp/karte.bmp");
  fs::copy_file(from / "bmp/mapz.bmp", to / "bmp/mapz.bmp");
}

// What an edit makes the incremental compile do.
enum class Recompiles {
  window,      // a window about the edit, fewer than a twentieth of the map's cells
  nothing,     // no cell (the state file is written anew)
  everything,  // a full compile
};

struct EditCase {
  const char* name;
  int statics;
  bool altitude_bitmap;
  bool one_thread;
  int width, height;  // of the bitmaps
  std::function<void(const fs::path& world, std::mt19937& random)> edit;
  Recompiles recompiles = Recompiles::window;
  std::function<void(const fs::path& world)> before = nullptr;  // before the first compile
  Rect rect = {};  // compiled over (--rect), the whole map by default
};

CompileAnswers answers_for(const EditCase& c) {
  CompileAnswers a = local_answers(c.statics, c.altitude_bitmap);
  a.custom_rect = !(c.rect == Rect{});
  a.rect = c.rect;
  return a;
}

// Gives both bitmaps four columns past the map's right edge, each a copy of the edge's pixel.
void widen_past_the_map(const fs::path& w) {
  for (const char* name : {"bmp/karte.bmp", "bmp/mapz.bmp"}) {
    Picture pic(w / name);
    std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(pic.rows()));
    for (int y = 0; y < pic.rows(); ++y)
      for (int x = 0; x < kMapWidth + 4; ++x) {
        const std::uint8_t* p = pic.at(std::min(x, pic.width - 1), y);
        rows[static_cast<std::size_t>(y)].push_back(
            static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
      }
    testing::write_bmp24(w / name, rows);
  }
}

// Paints the pixels past the map's right edge (the grids' margin, which the cells along the edge
// read as neighbours) with a colour the edge's cells do not have.
void paint_margin(const fs::path& w, std::mt19937&) {
  Picture pic(w / "bmp/karte.bmp");
  for (int y = 0; y < pic.rows(); ++y)
    for (int x = kMapWidth; x < pic.width; ++x) {
      const std::uint8_t* edge = pic.at(kMapWidth - 1, y);
      const std::uint8_t* other = pic.at((y * 37) % kMapWidth, (y * 11) % pic.rows());
      for (int i = 0; i < 3; ++i)
        pic.at(x, y)[i] = other[0] == edge[0] && other[1] == edge[1] && other[2] == edge[2]
                              ? static_cast<std::uint8_t>(255 - edge[i])
                              : other[i];
    }
  pic.save(w / "bmp/karte.bmp");
}

// The cells the stages ran over, from the incremental compile's line.
std::int64_t cells_recompiled(const std::string& err) {
  const auto at = err.find(" cells recompiled");
  if (at == std::string::npos) return -1;
  auto from = err.rfind(' ', at - 1);
  from = from == std::string::npos ? 0 : from + 1;
  return std::stoll(err.substr(from, at - from));
}

constexpr std::int64_t kMapCells = std::int64_t{kMapWidth} * kMapHeight;

void strokes(const fs::path& w, std::mt19937& r) {
  paint_strokes(w / "bmp/karte.bmp", r, 6, false);
  paint_strokes(w / "bmp/mapz.bmp", r, 4, false);
}

// Records on the painted cells, one of them patched twice.
void add_patches(const fs::path& w) {
  std::ofstream(w / "addfiles/addfile.dat", std::ios::binary | std::ios::app)
      << "0123 100 100 40 mine\n0125 101 140 3 ford\n0126 101 140 4 ford\n";
}

// An add-file whose records all lie near one another, on the painted cells.
void local_add_file(const fs::path& w) {
  std::ofstream(w / "addfiles/addfile.dat", std::ios::binary)
      << "##########-near-the-corner\n0123 100 100 40 mine\n0125 150 60 90 tower\n";
}

const std::vector<EditCase> kEdits = {
    {"strokes of paint and altitude", 1, true, false, 256, 256, strokes},
    {"the same on one thread", 1, false, true, 256, 256, strokes},
    {"strokes on the map's edges", 2, false, false, kMapWidth, 64,
     [](const fs::path& w, std::mt19937& r) {
       paint_strokes(w / "bmp/karte.bmp", r, 6, true);
       paint_strokes(w / "bmp/mapz.bmp", r, 4, true);
     }},
    {"an edited table record", 3, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       replace_in(w / "scripts/color_area.txt", "48A038 20 0 2", "48A038 20 1 6");
     },
     Recompiles::everything},
    {"an edited add-file line", 2, true, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       replace_in(w / "addfiles/addfile.dat", "01C8 2949 2149 1 market", "01C9 2949 2149 7 market");
     }},
    // On the painted cells: the cell takes back what the stages give it.
    {"a removed add-file line", 1, true, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       replace_in(w / "addfiles/addfile.dat", "0123 100 100 40 mine\n", "");
     },
     Recompiles::window, add_patches},
    {"an added add-file line", 3, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       std::ofstream(w / "addfiles/addfile.dat", std::ios::binary | std::ios::app)
           << "0124 130 70 -5 pit\n";
     }},
    // Into the next block, and over a cell another record patches: the later one wins.
    {"an add-file line moved to another cell", 1, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       replace_in(w / "addfiles/addfile.dat", "0123 100 100 40 mine", "0123 101 140 40 mine");
     },
     Recompiles::window, add_patches},
    {"an add-file that went missing", 1, true, false, 256, 256,
     [](const fs::path& w, std::mt19937&) { fs::remove(w / "addfiles/addfile.dat"); },
     Recompiles::window, local_add_file},
    {"an add-file that cannot be read", 2, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       fs::remove(w / "addfiles/addfile.dat");
       fs::create_directory(w / "addfiles/addfile.dat");
     },
     Recompiles::window, local_add_file},
    {"a changed add-file comment", 1, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       replace_in(w / "addfiles/addfile.dat", "paved-market", "cobbled-market");
     },
     Recompiles::nothing},
    {"strokes in statics mode 3", 3, false, false, 256, 256, strokes},
    {"strokes on a world whose map file was cut short", 1, true, false, 256, 256,
     [](const fs::path& w, std::mt19937& r) {
       strokes(w, r);
       fs::resize_file(w / "world.map", 1000);
     },
     Recompiles::everything},
    // Nothing to compile but the world's own file: not "nothing changed".
    {"unchanged inputs, the map file removed", 1, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) { fs::remove(w / "world.map"); }, Recompiles::everything},
    {"unchanged inputs, the map file cut short", 1, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) { fs::resize_file(w / "world.map", 1000); },
     Recompiles::everything},
    // Another world's compile (or a backup put back) wrote the file: same size, other bytes.
    {"unchanged inputs, the statics file written by someone else", 1, false, false, 256, 256,
     [](const fs::path& w, std::mt19937&) {
       std::string data = read_text(w / "statics.dat");
       data[0] = static_cast<char>(data[0] ^ 1);
       std::ofstream(w / "statics.dat", std::ios::binary) << data;
     },
     Recompiles::everything},
    {"the karte pixels past the map's edge", 1, false, false, kMapWidth, 64, paint_margin,
     Recompiles::window, widen_past_the_map},
    // The add-file patches cells outside the rectangle, which the altitude bitmap shows.
    {"an add-file record outside the compiled rectangle", 1, true, false, 64, 64,
     [](const fs::path& w, std::mt19937&) {
       std::ofstream(w / "addfiles/addfile.dat", std::ios::binary | std::ios::app)
           << "0244 200 200 50 beyond\n";
     },
     Recompiles::everything, nullptr, Rect{0, 0, 32, 32}},
};

TEST(IncrementalCompile, EqualsAFullCompileOfTheEditedWorld) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path made = dir / "made", full = dir / "full";
    make_world_folder(made, c.width, c.height);
    if (c.before) c.before(made);
    if (c.one_thread) {
      allow_second_thread(false);
      testing::set_environment("TERRAVEL_THREADS", "1");
    }
    compile_in(made, answers_for(c));
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(c.name)));
    c.edit(made, random);
    copy_inputs(made, full);
    const testing::RunResult run =
        testing::run_terravel_with_args(made, {"-q", "compile", "--incremental"});
    compile_in(full, answers_for(c));
    allow_second_thread(true);
    testing::set_environment("TERRAVEL_THREADS", nullptr);

    EXPECT_EQ(run.status, 0) << run.err;
    // A stroke or an add-file record recompiles a window about it, a table the whole map.
    const std::int64_t cells = cells_recompiled(run.err);
    switch (c.recompiles) {
      case Recompiles::window:
        EXPECT_GT(cells, 0) << run.err;
        EXPECT_LT(cells, kMapCells / 20) << run.err;
        break;
      case Recompiles::nothing:
        EXPECT_EQ(cells, 0) << run.err;
        break;
      case Recompiles::everything:
        EXPECT_EQ(cells, std::int64_t{c.rect.max_x - c.rect.min_x} * (c.rect.max_y - c.rect.min_y))
            << run.err;
        EXPECT_NE(run.err.find("a full compile"), std::string::npos) << run.err;
        break;
    }
    for (const std::string& f : world_files(c.statics, c.altitude_bitmap))
      EXPECT_TRUE(read_bytes(made / f) == read_bytes(full / f)) << f;
    EXPECT_EQ(testing::state_without_world_files(read_text(made / kWorldStateFile)),
              testing::state_without_world_files(read_text(full / kWorldStateFile)));
  }
}

// Gives a world a line colour smoothed in mode 1 (altitude 10) against a ground colour
// (altitude 0), and paints the line where `on_line` says, the ground elsewhere, and mapz.bmp
// flat.
void paint_line_world(const fs::path& world, const std::function<bool(int x, int y)>& on_line) {
  std::ofstream(world / "scripts/color_area.txt", std::ios::app)
      << "123456 20 10 10  test line\n654321 21 0 0  test ground\n";
  std::ofstream(world / "scripts/texture_smooth.txt", std::ios::app)
      << "Test line against test ground\nmode 1\n123456\n654321\n1\n"
         "0400 0401 0402 0403\n0404 0405 0406 0407\n0408 0409 040A 040B\n----\n";
  Picture karte(world / "bmp/karte.bmp"), mapz(world / "bmp/mapz.bmp");
  for (int y = 0; y < karte.rows(); ++y)
    for (int x = 0; x < karte.width; ++x) {
      const std::uint32_t c = on_line(x, y) ? 0x123456u : 0x654321u;
      std::uint8_t* p = karte.at(x, y);
      p[0] = static_cast<std::uint8_t>(c), p[1] = static_cast<std::uint8_t>(c >> 8),
      p[2] = static_cast<std::uint8_t>(c >> 16);
      mapz.at(x, y)[0] = 128;
    }
  karte.save(world / "bmp/karte.bmp");
  mapz.save(world / "bmp/mapz.bmp");
}

// A one-cell diagonal line smoothed in mode 1 averages, at each of its cells, the altitude of
// the cell up and left, which the sweep has just smoothed: a change at the line's start runs
// to its end. Here the line's start keeps its altitude once mapz.bmp lifts it, and every cell
// of the line takes one more (9 -> 10), a thousand cells from the edit.
TEST(IncrementalCompile, ARunOfSmoothingAcrossTheWorldEqualsAFullCompile) {
  TempDir dir;
  const fs::path made = dir / "made", full = dir / "full";
  make_world_folder(made, 1024, 1024);
  paint_line_world(made, [](int x, int y) { return x == y && x >= 8 && x < 1016; });
  Picture mapz(made / "bmp/mapz.bmp");
  compile_in(made, local_answers(1, false));
  const std::vector<std::uint8_t> before = read_bytes(made / "world.map");

  mapz.at(8, 8)[0] = 129;
  mapz.save(made / "bmp/mapz.bmp");
  copy_inputs(made, full);
  const testing::RunResult run =
      testing::run_terravel_with_args(made, {"-q", "compile", "--incremental"});
  compile_in(full, local_answers(1, false));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::uint8_t> after = read_bytes(made / "world.map");
  const std::size_t far = map_record_offset(1000, 1000) + 2;
  EXPECT_EQ(before[far], 9);
  EXPECT_EQ(after[far], 10);
  EXPECT_GE(cells_recompiled(run.err), 1000 * 1000) << run.err;
  EXPECT_LT(cells_recompiled(run.err), kMapCells) << run.err;
  EXPECT_TRUE(after == read_bytes(full / "world.map"));
  for (const char* f : {"statics.idx", "statics.dat"})
    EXPECT_TRUE(read_bytes(made / f) == read_bytes(full / f)) << f;
  EXPECT_EQ(testing::state_without_world_files(read_text(made / kWorldStateFile)),
            testing::state_without_world_files(read_text(full / kWorldStateFile)));
}

// A run that leaves the first window one way grows it that way, over windows short of a
// quarter of the map, and the window found equals a full compile, in each statics mode: the
// run crosses the edges of the windows before the last. The pictures hold exactly the map (a
// world of 2048 x 2048 cells), so a window reads only its part of them.
TEST(IncrementalCompile, ARunLeavingTheWindowGrowsItThatWayAndEqualsAFullCompile) {
  for (const int statics : {1, 2, 3}) {
    SCOPED_TRACE("statics " + std::to_string(statics));
    TempDir dir;
    const fs::path made = dir / "made", full = dir / "full";
    make_world_folder(made, 2048, 2048);
    std::ofstream(made / kWorldSettingsFile) << "settings-version 1\nsize 2048 2048\n";
    paint_line_world(made, [](int x, int y) { return x == y && x >= 300 && x < 700; });
    const std::vector<std::string> compile = {
        "-q",        "compile", "--draws",   "local",
        "--seed",    "11",      "--statics", std::to_string(statics),
        "--mapz-bmp"};
    ASSERT_EQ(testing::run_terravel_with_args(made, compile).status, 0);
    Picture mapz(made / "bmp/mapz.bmp"), karte(made / "bmp/karte.bmp");
    mapz.at(300, 300)[0] = 131;
    mapz.save(made / "bmp/mapz.bmp");
    std::copy_n(karte.at(500, 500), 3, karte.at(330, 310));  // a cell of the line beside it
    karte.save(made / "bmp/karte.bmp");
    copy_inputs(made, full);
    fs::copy_file(made / kWorldSettingsFile, full / kWorldSettingsFile);
    const testing::RunResult run =
        testing::run_terravel_with_args(made, {"-q", "compile", "--incremental"});
    ASSERT_EQ(testing::run_terravel_with_args(full, compile).status, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    // Items only: no texture smoothing, no run.
    EXPECT_EQ(run.err.find(" windows)") != std::string::npos, statics != 3) << run.err;
    EXPECT_GT(cells_recompiled(run.err), 0) << run.err;
    EXPECT_LT(cells_recompiled(run.err), 2048 * 2048 / 4) << run.err;
    for (const std::string& f : world_files(statics, true))
      EXPECT_TRUE(read_bytes(made / f) == read_bytes(full / f)) << f;
  }
}

// What the watch and others take from the result: the cells whose bytes may have changed.
TEST(IncrementalCompile, SaysWhichCellsItWrote) {
  TempDir dir;
  make_world_folder(dir.path(), 256, 256);
  compile_in(dir.path(), local_answers(1, false));
  testing::ScopedCwd cwd(dir.path());
  auto incremental = [] {
    auto world = testing::make_world();
    ::testing::internal::CaptureStdout();
    const IncrementalResult r = run_incremental_compile(*world, {});
    ::testing::internal::GetCapturedStdout();
    return r;
  };
  Picture karte("bmp/karte.bmp");
  for (int y = 96; y < 104; ++y)
    for (int x = 96; x < 104; ++x) {
      std::uint8_t* p = karte.at(x, y);
      p[0] = 0xD0, p[1] = 0x90, p[2] = 0x4A;  // river
    }
  karte.save("bmp/karte.bmp");
  IncrementalResult r = incremental();
  ASSERT_EQ(r.outcome, IncrementalResult::Outcome::compiled) << r.message;
  ASSERT_TRUE(r.written);
  // The changed block (64..128 both ways) and what it reaches, no more.
  const Rect w = *r.written;
  EXPECT_TRUE(w.min_x <= 64 && w.min_y <= 64 && w.max_x >= 128 && w.max_y >= 128) << r.message;
  EXPECT_TRUE(w.min_x >= 64 - 32 && w.min_y >= 64 - 32 && w.max_x <= 128 + 32 &&
              w.max_y <= 128 + 32)
      << w.min_x << " " << w.min_y << " " << w.max_x << " " << w.max_y;
  EXPECT_EQ(incremental().outcome, IncrementalResult::Outcome::up_to_date);

  replace_in("scripts/color_area.txt", "48A038 20 0 2", "48A038 20 1 6");
  r = incremental();
  EXPECT_EQ(r.outcome, IncrementalResult::Outcome::compiled) << r.message;
  EXPECT_FALSE(r.written);
}

// A watch may keep one World from rebuild to rebuild: what the grids hold from the last job
// must not reach the files.
TEST(IncrementalCompile, AWorldKeptFromTheLastJobWritesWhatAFreshOneWrites) {
  TempDir dir;
  const fs::path made = dir / "made", full = dir / "full";
  make_world_folder(made, 512, 256);
  auto world = testing::make_world();
  {
    testing::ScopedCwd cwd(made);
    ::testing::internal::CaptureStdout();
    run_compile_job(*world, local_answers(1, true));
    ::testing::internal::GetCapturedStdout();
  }
  std::mt19937 random(5);
  for (int edit = 0; edit < 2; ++edit) {
    SCOPED_TRACE(edit);
    paint_strokes(made / "bmp/karte.bmp", random, 3, false);
    paint_strokes(made / "bmp/mapz.bmp", random, 2, false);
    {
      testing::ScopedCwd cwd(made);
      ::testing::internal::CaptureStdout();
      const IncrementalResult r = run_incremental_compile(*world, {});
      ::testing::internal::GetCapturedStdout();
      ASSERT_EQ(r.outcome, IncrementalResult::Outcome::compiled) << r.message;
      EXPECT_TRUE(r.written) << r.message;
    }
    fs::remove_all(full);
    copy_inputs(made, full);
    compile_in(full, local_answers(1, true));
    for (const std::string& f : world_files(1, true))
      EXPECT_TRUE(read_bytes(made / f) == read_bytes(full / f)) << f;
  }
}

// Around a world's own rectangle a kept World holds what its earlier job wrote there: here the
// add-file's patch just right of the rectangle, whose altitude the smoothing of the line along
// the rectangle's last column averages. A fresh World holds 0 there.
TEST(IncrementalCompile, AWorldKeptFromTheLastJobHoldsNothingOfItAroundTheRectangle) {
  TempDir dir;
  const fs::path made = dir / "made", full = dir / "full";
  make_world_folder(made, 640, 640);
  paint_line_world(made, [](int x, int y) { return x == 599 && y >= 10 && y < 120; });
  std::ofstream(made / "addfiles/addfile.dat", std::ios::app) << "0123 600 60 50 edge\n";
  CompileAnswers answers = local_answers(1, false);
  answers.custom_rect = true;
  answers.rect = {0, 0, 600, 600};
  auto world = testing::make_world();
  auto in_made = [&](const std::function<void()>& job) {
    testing::ScopedCwd cwd(made);
    ::testing::internal::CaptureStdout();
    job();
    ::testing::internal::GetCapturedStdout();
  };
  in_made([&] { run_compile_job(*world, answers); });
  Picture karte(made / "bmp/karte.bmp");
  for (int y = 30; y < 34; ++y)
    for (int x = 592; x < 596; ++x) karte.at(x, y)[0] ^= 0x40;
  karte.save(made / "bmp/karte.bmp");
  IncrementalResult r;
  in_made([&] { r = run_incremental_compile(*world, {}); });
  ASSERT_EQ(r.outcome, IncrementalResult::Outcome::compiled) << r.message;
  ASSERT_TRUE(r.written && r.written->max_x == 600) << r.message;
  copy_inputs(made, full);
  compile_in(full, answers);
  for (const std::string& f : world_files(1, false))
    EXPECT_TRUE(read_bytes(made / f) == read_bytes(full / f)) << f;
}

// A table saved while the compile runs, after the compile read it: the state describes the
// inputs as they were before the first was read, so the next incremental compile sees the save.
TEST(IncrementalCompile, ATableSavedDuringTheCompileIsSeenByTheNextOne) {
  TempDir dir;
  make_world_folder(dir.path(), 64, 64);
  compile_after_tables_for_tests = [&] {
    std::ofstream(dir / "scripts/items.txt", std::ios::binary | std::ios::app) << "\n";
  };
  compile_in(dir.path(), local_answers(1, false));
  compile_after_tables_for_tests = nullptr;
  testing::ScopedCwd cwd(dir.path());
  std::string error;
  const std::optional<WorldState> made = read_state(kWorldStateFile, error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(compare_inputs(*made, print_inputs()).tables,
            (std::vector<std::string>{"scripts/items.txt"}));
}

// --- Refusals ---------------------------------------------------------------------------------
// An edit over most of the map is compiled whole at once, without a window.
TEST(IncrementalCompile, AnEditOverMostOfTheMapIsAFullCompile) {
  TempDir dir;
  testing::copy_example_world(dir.path());
  dir.write("terravel-settings.txt", "settings-version 1\nsize 512 512\ndraws local\nseed 4\n");
  std::vector<std::vector<std::uint32_t>> karte(512, std::vector<std::uint32_t>(512, 0x48A038));
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  testing::write_bmp24(dir / "bmp/mapz.bmp",
                       std::vector<std::vector<std::uint32_t>>(512, std::vector(512, 0x808080u)));
  ASSERT_EQ(testing::run_terravel_with_args(dir.path(), {"compile"}).status, 0);
  for (std::size_t y = 100; y < 300; ++y)
    for (std::size_t x = 100; x < 300; x += 2) karte[y][x] = 0x1F6B2A;
  testing::write_bmp24(dir / "bmp/karte.bmp", karte);
  const testing::RunResult run =
      testing::run_terravel_with_args(dir.path(), {"compile", "--incremental"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("past a quarter of the map: a full compile"), std::string::npos)
      << run.err;
  EXPECT_EQ(cells_recompiled(run.err), 512 * 512) << run.err;
}

// --- What it cannot go on from: a full compile -------------------------------------------------

// No state, a state of sequential draws or of a region update, and settings other than the
// state's: each is said in one line and compiled whole with local draws, writing what a full
// `compile --draws local` with those settings writes; --rect and --update stay refused.
TEST(IncrementalCompile, CompilesWholeWhatItCannotGoOnFrom) {
  TempDir dir, full;
  make_world_folder(dir.path(), 64, 64);
  copy_inputs(dir.path(), full.path());
  auto run = [&](std::vector<std::string> args) {
    return testing::run_terravel_with_args(dir.path(), args);
  };
  auto full_compile = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"compile", "--draws", "local"});
    const testing::RunResult r = testing::run_terravel_with_args(full.path(), args);
    ASSERT_EQ(r.status, 0) << r.err;
  };
  struct Case {
    std::function<void()> before;
    std::vector<std::string> args;
    const char* said;
    std::vector<std::string> same_as;  // the flags of the full compile it equals
  };
  const std::vector<Case> cases = {
      {[] {}, {"--seed", "11"}, "no .terravel-made yet; a full compile", {"--seed", "11"}},
      {[&] {
         CompileAnswers a = local_answers(1, false);
         a.draws = DrawMode::sequential;
         compile_in(dir.path(), a);
       },
       {},
       "made with sequential draws; a full compile",
       {"--seed", "11", "--factor", "300"}},
      {[&] {
         CompileAnswers a = local_answers(1, false);
         a.custom_rect = a.update = true;
         a.rect = {0, 0, 8, 8};
         compile_in(dir.path(), a);
       },
       {},
       "region update (--update); a full compile",
       {"--seed", "11", "--factor", "300"}},
      {[&] { compile_in(dir.path(), local_answers(1, false)); },
       {"--factor", "100", "--seed", "12", "--mapz-bmp"},
       "the settings give seed 12 where the world was made with 11, factor 100 where the world "
       "was made with 300, mapz-bmp yes where the world was made with no; a full compile",
       {"--seed", "12", "--mapz-bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    c.before();
    std::vector<std::string> args = {"compile", "--incremental"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    full_compile(c.same_as);
    const bool bitmap =
        std::find(c.same_as.begin(), c.same_as.end(), "--mapz-bmp") != c.same_as.end();
    for (const std::string& f : world_files(1, bitmap))
      EXPECT_TRUE(read_bytes(dir / f) == read_bytes(full / f)) << f;
    EXPECT_NE(read_text(dir / kWorldStateFile).find("draws local"), std::string::npos);
  }
  // The settings now recorded: nothing to do.
  testing::RunResult r = run({"compile", "--incremental", "--seed", "12", "--factor", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("nothing changed"), std::string::npos) << r.err;
  r = run({"compile", "--incremental", "--rect", "0", "0", "8", "8"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("'--rect' does not go"), std::string::npos) << r.err;
}

// --- The state file ---------------------------------------------------------------------------

TEST(WorldStateFile, ReadsBackWhatWasWrittenAndSeesOneChangedPixel) {
  TempDir dir;
  make_world_folder(dir.path(), 200, 130);
  testing::ScopedCwd cwd(dir.path());
  WorldState made = print_inputs();
  made.local_draws = true;
  made.seed = 4000000000u;
  made.statics = 2;
  made.factor = 250;
  made.rect = {1, 2, 300, 400};
  made.altitude_bitmap = true;
  std::ofstream(kWorldStateFile, std::ios::binary) << format_state(made);
  std::string error;
  const std::optional<WorldState> read = read_state(kWorldStateFile, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(format_state(*read), format_state(made));
  EXPECT_FALSE(compare_inputs(*read, print_inputs()).any());

  // Version 1 took its fingerprints another way, version 2 kept no add-file patches, version 3
  // not the world's files: they read, and every input counts as changed.
  ASSERT_FALSE(made.patches.empty());
  for (const char* version : {"1", "2", "3"}) {
    WorldState older_state = made;
    if (*version != '3') older_state.patches.clear();
    std::string older = format_state(older_state);
    older.replace(0, std::string("terravel-made 4").size(),
                  std::string("terravel-made ") + version);
    for (const std::string gone : {"patches 0\n", "world-files 0\n"})
      if (older.find(gone) != std::string::npos) older.erase(older.find(gone), gone.size());
    std::ofstream("older-state", std::ios::binary) << older;
    const std::optional<WorldState> read_older = read_state("older-state", error);
    ASSERT_TRUE(read_older) << error;
    const InputChanges all = compare_inputs(*read_older, print_inputs());
    EXPECT_TRUE(all.any());
    EXPECT_EQ(all.summary(), "the fingerprints (of an older terravel)");
  }

  // One pixel of the last row and column: the block at the bitmap's corner, as cells.
  Picture pic("bmp/mapz.bmp");
  pic.at(199, 129)[0] ^= 1;
  pic.save("bmp/mapz.bmp");
  const InputChanges changes = compare_inputs(*read, print_inputs());
  ASSERT_EQ(changes.mapz.size(), 1u);
  EXPECT_EQ(changes.mapz[0], (Rect{192, 128, 256, 192}));
  EXPECT_TRUE(changes.karte.empty() && changes.tables.empty() && !changes.add_file);
  EXPECT_TRUE(changes.patches.empty());
  EXPECT_EQ(changes.summary(), "bmp/mapz.bmp (1 block)");
}

// A process that fingerprints again and again (watch) reads again only the pictures saved
// since; a picture saved with the same size, even at once after it was fingerprinted, is seen.
TEST(WorldStateFile, APictureSavedSinceItsLastFingerprintIsReadAgain) {
  TempDir dir;
  make_world_folder(dir.path(), 200, 130);
  testing::ScopedCwd cwd(dir.path());
  // Kept only from a picture that had not changed for a second when it was read.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const WorldState first = print_inputs();
  Picture pic("bmp/karte.bmp");
  for (int edit = 0; edit < 3; ++edit) {
    SCOPED_TRACE(edit);
    pic.at(10, 20)[1] ^= 0x40;
    pic.save("bmp/karte.bmp");
    const WorldState now = print_inputs();
    const InputChanges changes = compare_inputs(first, now);
    ASSERT_EQ(changes.karte.size(), edit == 1 ? 0u : 1u);  // the second edit undoes the first
    EXPECT_TRUE(changes.mapz.empty());
    EXPECT_EQ(now.karte, print_bitmap("bmp/karte.bmp"));
    EXPECT_EQ(now.mapz, first.mapz);
  }
}

// The blocks of cells whose add-file records changed, and only those: a record's cell, tile or
// altitude, or the order of two records for one cell.
TEST(WorldStateFile, SeesWhichBlocksTheAddFileRecordsChanged) {
  TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  fs::create_directory("addfiles");
  const std::string base =
      "##########-a-note\n0100 10 10 5 a\n0101 10 10 6 b\n0102 200 70 7 c\n-1 400 400 1 off\n"
      "0103 7000 10 1 outside\n";
  std::ofstream("addfiles/addfile.dat", std::ios::binary) << base;
  const WorldState made = print_inputs();
  EXPECT_EQ(made.patches.size(), 2u);
  std::string error;
  std::ofstream(kWorldStateFile, std::ios::binary) << format_state(made);
  const std::optional<WorldState> read = read_state(kWorldStateFile, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->patches, made.patches);

  const Rect corner{0, 0, 64, 64}, right{192, 64, 256, 128};
  struct Case {
    const char* name;
    std::string from, to;
    std::vector<Rect> changed;
  };
  for (const Case& c : std::vector<Case>{
           {"a comment", "a-note", "another-note", {}},
           {"a note behind a record", " c\n", " d\n", {}},
           {"a record switched off", "-1 400 400", "-2 400 400", {}},
           {"a record outside the map", "7000 10", "7001 10", {}},
           {"an altitude", "200 70 7", "200 70 8", {right}},
           {"a tile", "0102 200", "0104 200", {right}},
           {"two records for one cell swapped",
            "0100 10 10 5 a\n0101 10 10 6 b",
            "0101 10 10 6 b\n0100 10 10 5 a",
            {corner}},
           {"a record moved", "200 70 7", "20 70 7", {Rect{0, 64, 64, 128}, right}},
           {"a record removed", "0102 200 70 7 c\n", "", {right}},
           {"a record switched on", "-1 400 400", "0105 400 400", {Rect{384, 384, 448, 448}}},
       }) {
    SCOPED_TRACE(c.name);
    std::string text = base;
    text.replace(text.find(c.from), c.from.size(), c.to);
    std::ofstream("addfiles/addfile.dat", std::ios::binary) << text;
    const InputChanges changes = compare_inputs(*read, print_inputs());
    EXPECT_TRUE(changes.add_file);
    EXPECT_EQ(changes.patches, c.changed);
  }
  fs::remove("addfiles/addfile.dat");
  const InputChanges gone = compare_inputs(*read, print_inputs());
  EXPECT_EQ(gone.patches, (std::vector<Rect>{corner, right}));
  EXPECT_NE(gone.summary().find("addfiles/addfile.dat (2 blocks)"), std::string::npos);
}

TEST(WorldStateFile, AFaultNamesTheFileAndLine) {
  TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  WorldState state;
  state.tables = {{"config.dat", std::nullopt}};
  state.add_file = {"addfiles/addfile.dat", 0x1234};
  state.patches = {{2 * patch_blocks_x() + 3, 0x5678}};
  const std::string good = format_state(state);
  struct Case {
    std::string from, to;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {"terravel-made 4", "terravel-made 7", ":1: version 7"},
           {"draws sequential", "draws sideways", ":2: draws are local or sequential"},
           {"seed 0", "seed x", ":3: 'x' is not a number"},
           {"rect 0 0 6144 4096", "rect 0 0", ":6: expected 'rect'"},
           {"file config.dat missing", "file config.dat 12", ":10: '12' is not a fingerprint"},
           {"patches 1", "patches x", ":12: 'x' is not a number"},
           {"patch 3 2 ", "patch 96 2 ", ":13: the block lies outside the map"},
           // Every field in its range before any use: the rectangle in the map, minimum first.
           {"rect 0 0 6144 4096", "rect -5 -5 100 100", ":6: '-5' is out of range (0 to 6144)"},
           {"rect 0 0 6144 4096", "rect 0 0 6145 4096", ":6: '6145' is out of range (0 to 6144)"},
           {"rect 0 0 6144 4096", "rect 9 0 8 4096", ":6: '8' is out of range (9 to 6144)"},
           {"rect 0 0 6144 4096", "rect 0 0 4294967396 4096", ":6: '4294967396' is out of range"},
           {"seed 0", "seed -1", ":3: '-1' is out of range (0 to 4294967295)"},
           {"factor 100", "factor 99999999999999999999", ":5: '99999999999999999999' is out"},
           {"mapz-bmp 0", "mapz-bmp 2", ":7: '2' is out of range (0 to 1)"},
           {"bitmap karte unreadable", "bitmap karte 64 64 2 1\nblocks 0 0",
            ": the count of blocks is out of range"},
           {"bitmap karte unreadable", "bitmap karte 70000 70000 1 1\nblocks 0",
            ": the bitmap's size is out of range"},
           {"world-files 0", "world-files 1\nworld-file 12 34",
            ": expected 'world-file SIZE CHANGED PATH'"},
       }) {
    std::string text = good;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    std::ofstream(kWorldStateFile, std::ios::binary) << text;
    std::string error;
    EXPECT_FALSE(read_state(kWorldStateFile, error));
    if (c.said[0] == ':' && c.said[1] == ' ')
      EXPECT_NE(error.find(c.said), std::string::npos) << error;
    else
      EXPECT_EQ(error.rfind(kWorldStateFile.string() + c.said, 0), 0u) << error;
  }
}

// The state file is read as any input is: only a regular file, and none longer than a state
// file can be, refused unread (a FIFO would keep every reader waiting, a device feed it without
// end); what the largest bitmaps make reads back.
TEST(WorldStateFile, OnlyAFileOfAStatesSizeIsRead) {
  TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  std::string error;
#ifndef _WIN32
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  EXPECT_FALSE(read_state("fifo", error));
  EXPECT_EQ(error, "fifo: it is a FIFO, not a file: it is not read");
  fs::create_symlink("/dev/zero", "zeros");
  EXPECT_FALSE(read_state("zeros", error));
  EXPECT_EQ(error, "zeros: it is a device, not a file: it is not read");
#endif
  fs::create_directory("folder");
  EXPECT_FALSE(read_state("folder", error));
  std::ofstream("long", std::ios::binary) << "terravel-made 4\n";
  fs::resize_file("long", kMaxWorldStateBytes + 1);
  EXPECT_FALSE(read_state("long", error));
  EXPECT_NE(error.find("more than a state file holds"), std::string::npos) << error;

  // A bitmap as wide as a bitmap may be, and one of a single column.
  WorldState wide;
  wide.add_file = {"addfiles/addfile.dat", std::nullopt};
  for (const auto& [print, width, height] :
       {std::tuple{&wide.karte, 400000, 1}, std::tuple{&wide.mapz, 1, -70000}}) {
    print->readable = true;
    print->width = width;
    print->height = height;
    print->blocks_x = (width + kPrintBlock - 1) / kPrintBlock;
    print->blocks_y = (std::abs(height) + kPrintBlock - 1) / kPrintBlock;
    print->blocks.assign(static_cast<std::size_t>(print->blocks_x * print->blocks_y), 0x1234);
  }
  wide.world_files = {{"maps/the world.map", 77070336, 1700000000123456789}};
  std::ofstream(kWorldStateFile, std::ios::binary) << format_state(wide);
  const std::optional<WorldState> read = read_state(kWorldStateFile, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(format_state(*read), format_state(wide));
  EXPECT_EQ(read->world_files, wide.world_files);
}

#ifndef _WIN32
// Something other than a file where the state file belongs: the compile that
// follows (here the full one an unreadable state makes) writes the world but
// neither writes into it nor waits for a reader of it.
TEST(WorldStateFile, AFifoInItsPlaceIsNeitherReadNorWritten) {
  TempDir dir;
  make_world_folder(dir.path(), 64, 64);
  ASSERT_EQ(mkfifo((dir / kWorldStateFile).c_str(), 0600), 0);
  const testing::RunResult r =
      testing::run_terravel_with_args(dir.path(), {"-q", "compile", "--incremental"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("is not a file: the compile is not recorded"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_fifo(dir / kWorldStateFile));
  EXPECT_TRUE(fs::is_regular_file(dir / "world.map"));
}
#endif

}  // namespace
}  // namespace terravel
