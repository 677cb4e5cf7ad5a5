// Compiling one rectangle into an existing world: the update must give exactly the files of a
// plain compile of the whole world, with the rectangle's cells and items taken from a plain
// compile of the rectangle, and must leave every file alone when an existing one is malformed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/compile/world_update.h"
#include "app/world/jobs.h"
#include "core/errors.h"
#include "extract/world_files.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::read_bytes;
using testing::read_text;
using testing::TempDir;

constexpr std::uint32_t kSeed = 7;
constexpr std::size_t kBlocks = std::size_t{kMapWidth / 8} * (kMapHeight / 8);

// A world folder with the example tables and a shrunken example painting; `edited` changes the
// meadow's altitude range in color_area.txt, which changes tiles, altitudes and items.
void paint_world_folder(const fs::path& to, bool edited) {
  fs::create_directories(to);
  testing::copy_example_world(to);
  ASSERT_EQ(testing::run_worldgen("--size 1024 512 '" + to.string() + "'"), 0);
  if (edited) {
    std::string table = read_text(to / "scripts/color_area.txt");
    const std::string meadow = "48A038 20 0 2";
    const auto at = table.find(meadow);
    ASSERT_NE(at, std::string::npos);
    table.replace(at, meadow.size(), "48A038 20 1 6");
    std::ofstream(to / "scripts/color_area.txt", std::ios::binary) << table;
  }
}

CompileAnswers answers(int statics_mode, const Rect* rect, bool update, int bitmap = 0) {
  CompileAnswers a;
  a.seed = kSeed;
  a.statics = statics_mode_from_answer(statics_mode);
  a.bitmap = bitmap_mode_from_answer(bitmap);
  a.custom_rect = rect != nullptr;
  if (rect) a.rect = *rect;
  a.update = update;
  a.item_factor = [] { return 1000; };
  return a;
}

// Runs a compile job in `dir` in this process; its console text is dropped.
void compile(const fs::path& dir, const CompileAnswers& a) {
  testing::ScopedCwd cwd(dir);
  auto world = testing::make_world();
  ::testing::internal::CaptureStdout();
  run_compile_job(*world, a);
  ::testing::internal::GetCapturedStdout();
}

// Links files of one world into another: an update replaces a file by renaming a new one over
// it, so the linked original stays as it was.
void link_files(const fs::path& from, const fs::path& to,
                std::initializer_list<const char*> names) {
  for (const char* name : names) {
    fs::remove(to / name);
    fs::create_hard_link(from / name, to / name);
  }
}

ino_t inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// --- The expectations, built from two plain compiles -------------------------------------------

Bytes merged_map(const Bytes& outside, const Bytes& inside, const Rect& r) {
  Bytes out = outside;
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y)
      for (std::size_t i = 0; i < 3; ++i)
        out[map_record_offset(x, y) + i] = inside[map_record_offset(x, y) + i];
  return out;
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | static_cast<std::uint32_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Each block's records cell by cell (y outer, x inner): from `inside` for the cells of the
// rectangle, from `outside` for the others.
std::pair<Bytes, Bytes> merged_statics(const Bytes& idx_out, const Bytes& dat_out,
                                       const Bytes& idx_in, const Bytes& dat_in, const Rect& r) {
  Bytes idx, dat;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    const int x0 = static_cast<int>(b / static_cast<std::size_t>(blocks_y())) * 8,
              y0 = static_cast<int>(b % static_cast<std::size_t>(blocks_y())) * 8;
    const std::size_t start = dat.size();
    for (int cy = 0; cy < 8; ++cy) {
      for (int cx = 0; cx < 8; ++cx) {
        const bool in = r.contains(x0 + cx, y0 + cy);
        const Bytes& i = in ? idx_in : idx_out;
        const Bytes& d = in ? dat_in : dat_out;
        const std::uint32_t from = get32(i, b * 12), len = get32(i, b * 12 + 4);
        if (len == 0xFFFFFFFFu) continue;
        for (std::uint32_t at = from; at < from + len; at += 7)
          if (d[at + 2] == cx && d[at + 3] == cy) dat.insert(dat.end(), &d[at], &d[at] + 7);
      }
    }
    const auto len = static_cast<std::uint32_t>(dat.size() - start);
    put32(idx, static_cast<std::uint32_t>(start));
    put32(idx, len ? len : 0xFFFFFFFFu);
    put32(idx, len ? len : 0xFFFFFFFFu);
  }
  return {idx, dat};
}

struct Section {
  int id, x, y, z, colour;
};

std::vector<Section> parse_sections(const std::string& text) {
  std::vector<Section> out;
  std::istringstream in(text);
  std::string word;
  int n;
  Section s;
  while (in >> word >> word >> n >> word >> n >> word >> s.id >> word >> s.x >> word >> s.y >>
         word >> s.z >> word >> s.colour)
    out.push_back(s);
  return out;
}

std::string merged_script(const std::string& outside, const std::string& inside, const Rect& r) {
  std::vector<Section> all;
  for (const Section& s : parse_sections(outside))
    if (!r.contains(s.x, s.y)) all.push_back(s);
  for (const Section& s : parse_sections(inside))
    if (r.contains(s.x, s.y)) all.push_back(s);
  auto key = [](const Section& s) { return std::tuple(s.x / 8, s.y / 8, s.y % 8, s.x % 8); };
  std::stable_sort(all.begin(), all.end(),
                   [&](const Section& a, const Section& b) { return key(a) < key(b); });
  std::string out;
  int n = 0;
  for (const Section& s : all) {
    out += "SECTION WORLDITEM " + std::to_string(n) + "\nSERIAL " + std::to_string(n) + "\nID " +
           std::to_string(s.id) + "\nX " + std::to_string(s.x) + "\nY " + std::to_string(s.y) +
           "\nZ " + std::to_string(s.z) + "\nCOLOR " + std::to_string(s.colour) + "\n\n";
    ++n;
  }
  return out;
}

Bytes merged_bitmap(const Bytes& outside, const Bytes& inside, const Rect& r) {
  Bytes out = outside;
  for (int x = r.min_x; x < r.max_x; ++x)
    for (int y = r.min_y; y < r.max_y; ++y)
      for (std::size_t i = 0; i < 3; ++i)
        out[bitmap_pixel_offset(x, y) + i] = inside[bitmap_pixel_offset(x, y) + i];
  return out;
}

// --- The shared worlds: compiled once for all tests ---------------------------------------------

class WorldUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(testing::worldgen_binary())) return;
    base_ = new TempDir;
    paint_world_folder(*base_ / "tables-first", false);
    paint_world_folder(*base_ / "tables-edited", true);
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }
  void SetUp() override {
    if (!base_) GTEST_SKIP() << "worldgen is not built";
    reset_trouble();
  }

  // A new world folder below `in` with the first or the edited tables and no compiled files.
  static fs::path world_folder(const fs::path& in, const std::string& name, bool edited) {
    const fs::path dir = in / name;
    fs::copy(*base_ / (edited ? "tables-edited" : "tables-first"), dir,
             fs::copy_options::recursive);
    return dir;
  }

  // The whole world compiled with the first tables (statics files), once per test program.
  static const fs::path& first() {
    static const fs::path dir = [] {
      const fs::path d = world_folder(base_->path(), "first", false);
      compile(d, answers(1, nullptr, false));
      return d;
    }();
    return dir;
  }

  // A small part of the world compiled with the first tables: quick, and the files are whole.
  static const fs::path& first_part() {
    static const fs::path dir = [] {
      const fs::path d = world_folder(base_->path(), "first-part", false);
      const Rect part{300, 200, 364, 264};
      compile(d, answers(1, &part, false));
      return d;
    }();
    return dir;
  }

  // A folder with the edited tables, holding the files of the first compile in `first`.
  fs::path edited_world_with(const fs::path& compiled, const std::string& name,
                             std::initializer_list<const char*> files) {
    const fs::path dir = world_folder(dir_.path(), name, true);
    link_files(compiled, dir, files);
    return dir;
  }

  static TempDir* base_;
  TempDir dir_;
};

TempDir* WorldUpdate::base_ = nullptr;

TEST_F(WorldUpdate, StaticsFilesAndMapMatchTheMergeOfTwoPlainCompiles) {
  const Rect rects[] = {
      {301, 197, 813, 402},      // cuts blocks on all four sides
      {0, 0, 37, 45},            // on the map's top and left edges
      {6100, 4050, 6144, 4096},  // on the far edges
  };
  const fs::path first = WorldUpdate::first();
  const Bytes map0 = read_bytes(first / "world.map");
  const Bytes idx0 = read_bytes(first / "statics.idx");
  const Bytes dat0 = read_bytes(first / "statics.dat");
  int changed = 0;
  for (const Rect& r : rects) {
    SCOPED_TRACE(::testing::Message()
                 << "rect " << r.min_x << " " << r.min_y << " " << r.max_x << " " << r.max_y);
    const fs::path plain = world_folder(dir_.path(), "plain", true);
    const fs::path updated =
        edited_world_with(first, "updated", {"world.map", "statics.idx", "statics.dat"});
    compile(plain, answers(1, &r, false));
    compile(updated, answers(1, &r, true));
    EXPECT_FALSE(had_trouble());

    const Bytes map = read_bytes(updated / "world.map");
    EXPECT_TRUE(map == merged_map(map0, read_bytes(plain / "world.map"), r));
    const auto [idx, dat] = merged_statics(idx0, dat0, read_bytes(plain / "statics.idx"),
                                           read_bytes(plain / "statics.dat"), r);
    EXPECT_TRUE(read_bytes(updated / "statics.idx") == idx);
    EXPECT_TRUE(read_bytes(updated / "statics.dat") == dat);
    changed += map != map0;
    fs::remove_all(plain);
    fs::remove_all(updated);
  }
  EXPECT_GE(changed, 1) << "the edited table changes the painted rectangle";
}

TEST_F(WorldUpdate, WorldItemScriptAndAltitudeBitmapMatchTheMergeOfTwoPlainCompiles) {
  // The first world: the painted part, compiled as a rectangle of its own.
  const Rect painted{0, 0, 1024, 512};
  const fs::path first = world_folder(dir_.path(), "first", false);
  compile(first, answers(2, &painted, false, 1));

  const Rect r{203, 101, 611, 330};
  const fs::path plain = world_folder(dir_.path(), "plain", true);
  compile(plain, answers(2, &r, false, 1));
  const fs::path updated =
      edited_world_with(first, "updated", {"world.map", "statics.wsc", "bmp/mapz_xxl.bmp"});
  compile(updated, answers(2, &r, true, 1));
  EXPECT_FALSE(had_trouble());

  const std::string script = read_text(updated / "statics.wsc");
  EXPECT_NE(script, read_text(first / "statics.wsc"));
  EXPECT_EQ(script,
            merged_script(read_text(first / "statics.wsc"), read_text(plain / "statics.wsc"), r));
  EXPECT_TRUE(read_bytes(updated / "world.map") ==
              merged_map(read_bytes(first / "world.map"), read_bytes(plain / "world.map"), r));
  EXPECT_TRUE(read_bytes(updated / "bmp/mapz_xxl.bmp") ==
              merged_bitmap(read_bytes(first / "bmp/mapz_xxl.bmp"),
                            read_bytes(plain / "bmp/mapz_xxl.bmp"), r));
}

// Each malformed or missing existing file stops the update before anything is written.
TEST_F(WorldUpdate, AMalformedExistingFileStopsTheUpdateAndNothingIsWritten) {
  auto patch = [](const fs::path& file, std::size_t at, std::initializer_list<std::uint8_t> b) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    for (std::uint8_t v : b) f.put(static_cast<char>(v));
  };
  struct Case {
    const char* name;
    int statics_mode;
    const char* own;  // the file that `spoil` changes in place, copied rather than linked
    std::function<void(const fs::path&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"missing map", 1, nullptr, [](const fs::path& d) { fs::remove(d / "world.map"); },
       "world.map: cannot be read"},
      {"short map", 1, "world.map",
       [](const fs::path& d) { fs::resize_file(d / "world.map", map_file_bytes() - 196); },
       "world.map: 77070140 bytes, but the map file of a 6144 x 4096 world holds exactly 77070336"},
      {"long index", 1, "statics.idx",
       [](const fs::path& d) { std::ofstream(d / "statics.idx", std::ios::app) << 'x'; },
       "statics.idx: 4718593 bytes, but a statics index holds exactly 4718592"},
      {"entry past the data", 1, "statics.idx",
       [&](const fs::path& d) {
         patch(d / "statics.idx", 12 * 515, {0xF0, 0xFF, 0xFF, 0x0F, 7, 0, 0, 0});
       },
       "statics.idx: the entry of block (1, 3) (byte 6180) points at bytes 268435440 to 268435447, "
       "past the end of statics.dat"},
      {"entry of a broken length", 1, "statics.idx",
       [&](const fs::path& d) {
         patch(d / "statics.idx", 4, {8, 0, 0, 0});
       },
       "statics.idx: the entry of block (0, 0) (byte 0) has a length of 8 bytes"},
      {"data of broken records", 1, "statics.dat",
       [](const fs::path& d) { std::ofstream(d / "statics.dat", std::ios::app) << "xy"; },
       "bytes, not a whole number of 7-byte records"},
      {"record off its block", 1, "statics.dat",
       [&](const fs::path& d) {
         const Bytes idx = read_bytes(d / "statics.idx");
         std::size_t b = 0;
         while (b + 1 < kBlocks && get32(idx, b * 12 + 4) == 0xFFFFFFFFu) ++b;
         patch(d / "statics.dat", get32(idx, b * 12) + 2, {8});
       },
       "a block has the cells 0 to 7"},
      {"overlapping entries", 1, "statics.idx",
       [&](const fs::path& d) {
         // The second block with items points at the records of the first one.
         const Bytes idx = read_bytes(d / "statics.idx");
         std::vector<std::size_t> used;
         for (std::size_t b = 0; b < kBlocks && used.size() < 2; ++b)
           if (get32(idx, b * 12 + 4) != 0xFFFFFFFFu) used.push_back(b);
         ASSERT_EQ(used.size(), 2u);
         patch(d / "statics.idx", used[1] * 12,
               {idx[used[0] * 12], idx[used[0] * 12 + 1], idx[used[0] * 12 + 2],
                idx[used[0] * 12 + 3]});
       },
       "which overlap or come before the records of block"},
      {"FIFO in place of the map", 1, nullptr,
       [](const fs::path& d) {
         fs::remove(d / "world.map");
         ASSERT_EQ(::mkfifo((d / "world.map").c_str(), 0600), 0);
       },
       "world.map: is a FIFO, not a regular file"},
      {"missing index with items only", 3, nullptr,
       [](const fs::path& d) { fs::remove(d / "statics.idx"); }, "statics.idx: cannot be read"},
      {"missing script", 2, nullptr, [](const fs::path&) {}, "statics.wsc: cannot be read"},
  };
  const Rect r{100, 100, 140, 140};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_trouble();
    const fs::path dir =
        edited_world_with(first_part(), c.name, {"world.map", "statics.idx", "statics.dat"});
    if (c.own) {
      fs::remove(dir / c.own);  // a link: changing it in place would change the first world
      fs::copy_file(first_part() / c.own, dir / c.own);
    }
    c.spoil(dir);
    // Linked files stay the same file; the spoiled copy keeps its bytes.
    std::vector<std::pair<fs::path, ino_t>> before;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) before.emplace_back(e.path(), inode(e.path()));
    const Bytes spoiled = c.own ? read_bytes(dir / c.own) : Bytes{};

    ::testing::internal::CaptureStderr();
    compile(dir, answers(c.statics_mode, &r, true));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("nothing is written"), std::string::npos) << err;
    EXPECT_TRUE(had_trouble());
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, before.size()) << "no file was added";
    for (const auto& [file, ino] : before) EXPECT_EQ(inode(file), ino) << file;
    if (c.own) {
      EXPECT_TRUE(read_bytes(dir / c.own) == spoiled);
    }
    fs::remove_all(dir);
  }
}

// The files of an update are replaced together: when the map file cannot be written (here a
// file size limit of 16 MB stops it), the statics files and the bitmap are not replaced either.
TEST_F(WorldUpdate, WhenOneFileCannotBeWrittenNoneIsReplaced) {
  const fs::path dir =
      edited_world_with(first_part(), "updated", {"world.map", "statics.idx", "statics.dat"});
  std::vector<std::pair<fs::path, Bytes>> before;
  for (const char* name : {"world.map", "statics.idx", "statics.dat"})
    before.emplace_back(dir / name, read_bytes(dir / name));
  const Rect r{10, 20, 300, 200};
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{16 << 20, 16 << 20};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::testing::internal::CaptureStderr();
    compile(dir, answers(1, &r, true, 1));
    ::_exit(had_trouble() ? 3 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  for (const auto& [file, bytes] : before) EXPECT_TRUE(read_bytes(file) == bytes) << file;
  EXPECT_FALSE(fs::exists(dir / "bmp/mapz_xxl.bmp"));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 4u) << "config.dat and the three files, no temporary file left";
}

// Another program that changes an existing file while the update runs (after the update read
// it) ends the update with a message; no file is replaced and no temporary file is left.
TEST_F(WorldUpdate, AFileChangedDuringTheUpdateStopsItAndNothingIsReplaced) {
  struct Case {
    const char* name;
    const char* own;
    std::function<void(const fs::path&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"map cut short", "world.map",
       [](const fs::path& d) { fs::resize_file(d / "world.map", map_file_bytes() / 2); },
       "world.map: changed size since it was read (77070336 bytes, now 38535168)"},
      {"index rewritten in place", "statics.idx",
       [](const fs::path& d) {
         const Bytes idx = read_bytes(d / "statics.idx");
         std::fstream f(d / "statics.idx", std::ios::in | std::ios::out | std::ios::binary);
         f.write(reinterpret_cast<const char*>(idx.data()),
                 static_cast<std::streamsize>(idx.size()));
       },
       "statics.idx: was written to since it was read"},
      {"data replaced", "statics.dat",
       [](const fs::path& d) {
         // The same bytes in another file, renamed over it.
         fs::copy_file(d / "statics.dat", d / "statics.dat.new");
         fs::rename(d / "statics.dat.new", d / "statics.dat");
       },
       "statics.dat: was replaced since it was read"},
  };
  const Rect r{100, 100, 140, 140};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_trouble();
    const fs::path dir =
        edited_world_with(first_part(), c.name, {"world.map", "statics.idx", "statics.dat"});
    if (c.own) {
      fs::remove(dir / c.own);
      fs::copy_file(first_part() / c.own, dir / c.own);
    }
    ExistingWorld::after_read_for_tests = [&] { c.change(dir); };
    ::testing::internal::CaptureStderr();
    compile(dir, answers(1, &r, true));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ExistingWorld::after_read_for_tests = nullptr;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("nothing is replaced"), std::string::npos) << err;
    EXPECT_TRUE(had_trouble());
    for (const char* name : {"world.map", "statics.idx", "statics.dat"}) {
      if (c.own && std::string(name) == c.own) continue;
      EXPECT_TRUE(read_bytes(dir / name) == read_bytes(first_part() / name)) << name;
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 4u) << "config.dat and the three files, no temporary file left";
    fs::remove_all(dir);
  }
}

// The update reads the existing world-item script a piece at a time, never whole: what it reads
// is what the whole file's reader reads, across the pieces, with either line end, and a fault
// past the first piece names the same line.
TEST(WorldItemScriptStream, ReadsWhatTheWholeFileReads) {
  TempDir dir;
  std::string script;
  for (int n = 0; script.size() < (5u << 20) / 2; ++n) {
    const char* end = n % 3 ? "\n" : "\r\n";
    for (const std::string& line :
         {"SECTION WORLDITEM " + std::to_string(n), "SERIAL " + std::to_string(n),
          "ID " + std::to_string(n % 9000), "X " + std::to_string((n * 37) % kMapWidth),
          "Y " + std::to_string((n * 11) % kMapHeight), "Z " + std::to_string(n % 200 - 100),
          "COLOR " + std::to_string(n % 5), std::string()})
      script += line + end;
  }
  auto streamed = [&](const fs::path& file) {
    std::vector<PlacedItem> items;
    const OpenedFile opened(file);
    for_each_world_item(opened, file, [&](const PlacedItem& p) { items.push_back(p); });
    return items;
  };
  auto same = [](const PlacedItem& a, const PlacedItem& b) {
    return a.x == b.x && a.y == b.y && a.item.tile == b.item.tile && a.item.z == b.item.z &&
           a.item.hue == b.item.hue;
  };

  const fs::path good = dir.write("good.wsc", script);
  const WorldItems whole = read_world_item_script(good);
  const std::vector<PlacedItem> pieces = streamed(good);
  ASSERT_EQ(pieces.size(), whole.items.size());
  // The whole reader groups by block; within a cell both keep the file's order.
  std::vector<PlacedItem> grouped = pieces;
  std::stable_sort(grouped.begin(), grouped.end(), [](const PlacedItem& a, const PlacedItem& b) {
    return std::tuple(a.x / 8, a.y / 8) < std::tuple(b.x / 8, b.y / 8);
  });
  for (std::size_t i = 0; i < grouped.size(); ++i)
    ASSERT_TRUE(same(grouped[i], whole.items[i])) << i;

  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Z 7\n", "Z seven\n"}, {"COLOR 3\n\n", "COLOR 3\n"}}) {
    std::string bad = script;
    bad.replace(bad.rfind(from), from.size(), to);
    const fs::path file = dir.write("bad.wsc", bad);
    std::string said_whole, said_streamed;
    try {
      read_world_item_script(file);
    } catch (const WorldFileError& e) {
      said_whole = e.what();
    }
    try {
      streamed(file);
    } catch (const WorldFileError& e) {
      said_streamed = e.what();
    }
    EXPECT_FALSE(said_whole.empty()) << from;
    EXPECT_EQ(said_streamed, said_whole);
  }
  // A line longer than any piece is no section.
  const fs::path garbage = dir.write("garbage.wsc", std::string(3u << 20, 'x'));
  EXPECT_THROW(streamed(garbage), WorldFileError);
}

}  // namespace
}  // namespace terravel
