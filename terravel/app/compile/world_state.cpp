#include "app/compile/world_state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "common/bmp.h"
#include "common/output_file.h"
#include "common/platform.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "scripts/tables.h"
#include "stages/add_file.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace fs = std::filesystem;

namespace {

const char* const kMagic = "terravel-made";
constexpr std::int64_t kMaxTables = 64;
// The map file, the two statics files or statics.wsc, and the altitude bitmap.
constexpr std::int64_t kMaxWorldFiles = 8;

constexpr std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 31)) * 0x7FB5D329728EA185u;
  z = (z ^ (z >> 27)) * 0x81DADEF4BC2DD44Du;
  return z ^ (z >> 33);
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

bool parse_hex(const std::string& word, std::uint64_t& v) {
  if (word.size() != 16) return false;
  char* end = nullptr;
  v = std::strtoull(word.c_str(), &end, 16);
  return end == word.c_str() + 16;
}

std::int32_t statics_answer(StaticsMode mode) {
  switch (mode) {
    case StaticsMode::files:
      return 1;
    case StaticsMode::script:
      return 2;
    case StaticsMode::items_only:
      return 3;
    case StaticsMode::none:
      break;
  }
  return 0;
}

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// One lane's step: the four lanes of a 32-byte stride do not wait for each
// other, so the multiplications overlap.
constexpr std::uint64_t lane(std::uint64_t acc, std::uint64_t word) {
  return std::rotl(acc + word * kPrime2, 31) * kPrime1;
}

}  // namespace

std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t a = seed + kPrime1 + kPrime2, b = seed + kPrime2, c = seed, d = seed - kPrime1;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    a = lane(a, load64(p + i));
    b = lane(b, load64(p + i + 8));
    c = lane(c, load64(p + i + 16));
    d = lane(d, load64(p + i + 24));
  }
  std::uint64_t h =
      mix(std::rotl(a, 1) + std::rotl(b, 7) + std::rotl(c, 12) + std::rotl(d, 18) + size);
  for (; i + 8 <= size; i += 8) h = mix(h ^ load64(p + i)) + 0x9E3779B97F4A7C15u;
  std::uint64_t tail = 0;
  std::memcpy(&tail, p + i, size - i);
  return mix(h ^ tail ^ (std::uint64_t{size - i} << 56));
}

BitmapPrint print_bitmap(const fs::path& file) {
  BitmapPrint print;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return print;  // the compile's loader says why
  std::vector<std::uint64_t> row_of_blocks;
  try {
    const BitmapSize size = read_bitmap_rows(file, [&](int y, const std::uint8_t* bgr, int width) {
      const int blocks_x = (width + kPrintBlock - 1) / kPrintBlock;
      if (y % kPrintBlock == 0) row_of_blocks.assign(static_cast<std::size_t>(blocks_x), 0);
      for (int b = 0; b < blocks_x; ++b) {
        const int x0 = b * kPrintBlock, n = std::min(kPrintBlock, width - x0);
        std::uint64_t& h = row_of_blocks[static_cast<std::size_t>(b)];
        h = hash_bytes(bgr + 3 * x0, static_cast<std::size_t>(3 * n), h);
      }
      if (y % kPrintBlock == kPrintBlock - 1)
        print.blocks.insert(print.blocks.end(), row_of_blocks.begin(), row_of_blocks.end());
    });
    const std::int64_t rows = size.height < 0 ? -std::int64_t{size.height} : size.height;
    if (rows % kPrintBlock != 0)
      print.blocks.insert(print.blocks.end(), row_of_blocks.begin(), row_of_blocks.end());
    print.width = size.width;
    // The rows from the top, whichever way the file stores them: the same
    // picture saved the other way round, or in another format, is no change.
    print.height = static_cast<std::int32_t>(rows);
    print.blocks_x = (size.width + kPrintBlock - 1) / kPrintBlock;
    print.blocks_y = static_cast<std::int32_t>((rows + kPrintBlock - 1) / kPrintBlock);
    print.readable = true;
  } catch (const FatalError&) {
    print = {};
  }
  return print;
}

FilePrint print_file(const fs::path& file) {
  FilePrint print{file.generic_string(), std::nullopt};
  // Only a regular file is read: a FIFO or a device would keep the compile
  // waiting (the compile itself refuses them as inputs).
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return print;
  std::ifstream in(file, std::ios::binary);
  if (!in) return print;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  print.hash = hash_bytes(text.data(), text.size());
  return print;
}

std::vector<PatchBlock> print_patches(const fs::path& file) {
  // What the compile refuses to open patches nothing; its message is the compile's.
  if (!what_is_not_a_file(file).empty()) return {};
  std::vector<std::uint64_t> hashes(static_cast<std::size_t>(patch_blocks_x() * patch_blocks_y()));
  std::vector<bool> patched(hashes.size());
  read_add_file(file, false, [&](const AddFilePatch& p) {
    const auto i =
        static_cast<std::size_t>((p.y / kPrintBlock) * patch_blocks_x() + p.x / kPrintBlock);
    const std::uint64_t record = std::uint64_t{static_cast<std::uint16_t>(p.x)} |
                                 std::uint64_t{static_cast<std::uint16_t>(p.y)} << 16 |
                                 std::uint64_t{p.tile} << 32 |
                                 std::uint64_t{static_cast<std::uint8_t>(p.z)} << 48;
    hashes[i] = hash_bytes(&record, sizeof record, patched[i] ? hashes[i] : kPrime1);
    patched[i] = true;
  });
  std::vector<PatchBlock> out;
  for (std::size_t i = 0; i < hashes.size(); ++i)
    if (patched[i]) out.push_back({static_cast<std::int32_t>(i), hashes[i]});
  return out;
}

// A world file's path as config.dat spells it (the bytes messages print), with
// '/' between its parts on every system, so that the state reads the same
// wherever it was written.
namespace {
std::string state_path(const fs::path& file) {
  std::string s = common::shown_path(file);
#ifdef _WIN32
  std::replace(s.begin(), s.end(), '\\', '/');
#endif
  return s;
}
}  // namespace

std::optional<WorldFilePrint> print_world_file(const fs::path& file) {
  common::FileStatus status;
  if (common::file_status(file, status) || status.kind != common::FileKind::regular)
    return std::nullopt;
  return WorldFilePrint{state_path(file), status.size, status.changed};
}

std::string world_file_mismatch(const WorldState& state, const fs::path& path) {
  const std::optional<WorldFilePrint> now = print_world_file(path);
  if (!now) return state_path(path) + " is missing";
  const auto made =
      std::find_if(state.world_files.begin(), state.world_files.end(),
                   [&](const WorldFilePrint& f) { return f.path == state_path(path); });
  if (made == state.world_files.end())
    return state_path(path) + " is not one the last compile is known to have written";
  if (made->size != now->size)
    return state_path(path) + " is not the file the last compile wrote (" +
           std::to_string(now->size) + " bytes, not " + std::to_string(made->size) + ")";
  if (made->changed != now->changed)
    return state_path(path) + " was written by someone else since the last compile";
  return {};
}

namespace {

// The last fingerprint of each picture this process took, for a process that
// compiles again and again (watch): a picture whose status has not changed
// since is not read again. Only a fingerprint of a file that had last changed
// a second or more before it was read is kept: any later write gives the file
// a later change time, however coarse the file system's clock.
struct KeptPrint {
  fs::path path;
  common::FileStatus status;
  BitmapPrint print;
};
std::mutex kept_prints_mutex;
std::vector<KeptPrint> kept_prints;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool same_status(const common::FileStatus& a, const common::FileStatus& b) {
  return a.kind == b.kind && a.identity == b.identity && a.size == b.size && a.changed == b.changed;
}

BitmapPrint print_picture(const fs::path& file) {
  common::FileStatus before;
  const bool known = !common::file_status(file, before) && before.kind == common::FileKind::regular;
  const fs::path where = fs::absolute(file);
  if (known) {
    const std::lock_guard<std::mutex> hold(kept_prints_mutex);
    for (const KeptPrint& k : kept_prints)
      if (k.path == where && same_status(k.status, before)) return k.print;
  }
  const std::int64_t read_at = now_ns();
  BitmapPrint print = print_bitmap(file);
  common::FileStatus after;
  if (!known || common::file_status(file, after) || !same_status(before, after) ||
      before.changed > read_at - 1'000'000'000)
    return print;
  const std::lock_guard<std::mutex> hold(kept_prints_mutex);
  std::erase_if(kept_prints, [&](const KeptPrint& k) { return k.path == where; });
  kept_prints.push_back({where, before, print});
  return print;
}

}  // namespace

WorldState print_inputs() {
  WorldState state;
  // Of a picture, the file the compile reads; where both names of one are
  // there the compile refuses, and so the fingerprint is of neither.
  auto picture = [](std::string_view stem) {
    try {
      return print_picture(picture_path(kBitmapsFolder, stem));
    } catch (const FatalError&) {
      return BitmapPrint{};
    }
  };
  for (const WorldInput& input : world_inputs()) {
    switch (input.kind) {
      case WorldInputKind::picture:
        if (input.path == picture_candidates(kBitmapsFolder, input.picture).front())
          (input.picture == kColourPicture ? state.karte : state.mapz) = picture(input.picture);
        break;
      case WorldInputKind::config:
      case WorldInputKind::table:
        state.tables.push_back(print_file(input.path));
        break;
      case WorldInputKind::add_file:
        state.add_file = print_file(input.path);
        state.patches = print_patches(input.path);
        break;
      case WorldInputKind::settings:
        break;  // its settings are recorded, not its bytes
    }
  }
  return state;
}

void settings_into_state(const CompileAnswers& answers, bool local_draws, std::int32_t factor,
                         const Rect& rect, WorldState& state) {
  state.size = world_size();
  state.local_draws = local_draws;
  state.seed = answers.seed;
  state.statics = statics_answer(answers.statics);
  state.factor = factor;
  state.rect = rect;
  state.altitude_bitmap = answers.bitmap == BitmapMode::altitude;
  state.whole = !answers.update;
}

CompileAnswers answers_from_state(const WorldState& state) {
  CompileAnswers a;
  a.seed = state.seed;
  a.draws = state.local_draws ? DrawMode::local : DrawMode::sequential;
  a.statics = statics_mode_from_answer(state.statics);
  a.bitmap = state.altitude_bitmap ? BitmapMode::altitude : BitmapMode::none;
  a.custom_rect = !(state.rect == Rect{0, 0, state.size.width, state.size.height});
  a.rect = state.rect;
  a.item_factor = [factor = state.factor] { return factor; };
  return a;
}

namespace {

void format_file(std::string& out, const char* key, const FilePrint& f) {
  out += std::string(key) + " " + f.path + " " + (f.hash ? hex(*f.hash) : "missing") + "\n";
}

void format_bitmap(std::string& out, const char* name, const BitmapPrint& b) {
  if (!b.readable) {
    out += std::string("bitmap ") + name + " unreadable\n";
    return;
  }
  out += std::string("bitmap ") + name + " " + std::to_string(b.width) + " " +
         std::to_string(b.height) + " " + std::to_string(b.blocks_x) + " " +
         std::to_string(b.blocks_y) + "\n";
  for (std::int32_t by = 0; by < b.blocks_y; ++by) {
    out += "blocks";
    for (std::int32_t bx = 0; bx < b.blocks_x; ++bx)
      out += " " + hex(b.blocks[static_cast<std::size_t>(by * b.blocks_x + bx)]);
    out += "\n";
  }
}

// Reads the state file line by line; every fault names the file and line.
class StateReader {
 public:
  StateReader(const fs::path& file, std::istream& in) : file_(file), in_(in) {}

  // The next line, split into words; false at the end of the file.
  bool next() {
    if (held_) {
      held_ = false;
      return true;
    }
    if (!std::getline(in_, text_)) return false;
    ++line_;
    words_.clear();
    std::istringstream split(text_);
    for (std::string w; split >> w;) words_.push_back(w);
    return true;
  }
  const std::vector<std::string>& words() const { return words_; }
  // The next next() gives the line just read again.
  void hold() { held_ = true; }
  // The line's text after its first `count` words, each followed by one space.
  std::string rest(std::size_t count) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at != std::string::npos; ++i) {
      at = text_.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || at >= text_.size()) fail("expected a path at the end");
    return text_.substr(at);
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(file_.generic_string() + ":" + std::to_string(line_) + ": " + what);
  }
  // The line `key VALUE...` with `count` values.
  void expect(const char* key, std::size_t count) {
    if (!next()) fail(std::string("ends before '") + key + "'");
    if (words_.size() != count + 1 || words_[0] != key)
      fail(std::string("expected '") + key + "' and " + std::to_string(count) + " value(s)");
  }
  std::int64_t number(std::size_t at) const {
    char* end = nullptr;
    const std::string& w = words_.at(at);
    errno = 0;
    const long long v = std::strtoll(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0') fail("'" + w + "' is not a number");
    if (errno == ERANGE) fail("'" + w + "' is out of range");
    return v;
  }
  // A number from `lo` to `hi`.
  std::int64_t number(std::size_t at, std::int64_t lo, std::int64_t hi) const {
    const std::int64_t v = number(at);
    if (v < lo || v > hi)
      fail("'" + words_.at(at) + "' is out of range (" + std::to_string(lo) + " to " +
           std::to_string(hi) + ")");
    return v;
  }
  std::int32_t number32(std::size_t at) const {
    return static_cast<std::int32_t>(number(at, INT32_MIN, INT32_MAX));
  }
  std::uint64_t hash(std::size_t at) const {
    std::uint64_t v = 0;
    if (!parse_hex(words_.at(at), v)) fail("'" + words_.at(at) + "' is not a fingerprint");
    return v;
  }

 private:
  const fs::path& file_;
  std::istream& in_;
  std::string text_;
  int line_ = 0;
  bool held_ = false;
  std::vector<std::string> words_;
};

FilePrint read_file_print(StateReader& in, const char* key) {
  in.expect(key, 2);
  FilePrint f{in.words()[1], std::nullopt};
  if (in.words()[2] != "missing") f.hash = in.hash(2);
  return f;
}

BitmapPrint read_bitmap_print(StateReader& in, const char* name) {
  BitmapPrint b;
  if (!in.next() || in.words().size() < 3 || in.words()[0] != "bitmap" || in.words()[1] != name)
    in.fail(std::string("expected 'bitmap ") + name + "'");
  if (in.words().size() == 3 && in.words()[2] == "unreadable") return b;
  if (in.words().size() != 6) in.fail("expected 'bitmap NAME WIDTH HEIGHT COLUMNS ROWS'");
  b.readable = true;
  b.width = in.number32(2);
  b.height = in.number32(3);
  b.blocks_x = in.number32(4);
  b.blocks_y = in.number32(5);
  // No more blocks than a bitmap of that size has, and no larger bitmap than
  // the compile reads.
  const std::int64_t rows = b.height < 0 ? -std::int64_t{b.height} : b.height;
  if (b.width < 0 || std::uint64_t(b.width) * std::uint64_t(rows) > common::kMaxBmpPixels)
    in.fail("the bitmap's size is out of range");
  if (b.blocks_x < 0 || b.blocks_y < 0 || b.blocks_x > (b.width + kPrintBlock - 1) / kPrintBlock ||
      b.blocks_y > (rows + kPrintBlock - 1) / kPrintBlock)
    in.fail("the count of blocks is out of range");
  for (std::int32_t by = 0; by < b.blocks_y; ++by) {
    in.expect("blocks", static_cast<std::size_t>(b.blocks_x));
    for (std::int32_t bx = 0; bx < b.blocks_x; ++bx)
      b.blocks.push_back(in.hash(static_cast<std::size_t>(bx) + 1));
  }
  return b;
}

void read_patches(StateReader& in, WorldState& s) {
  in.expect("patches", 1);
  const std::int64_t count = in.number(1);
  if (count < 0 || count > std::int64_t{patch_blocks_x(s.size)} * patch_blocks_y(s.size))
    in.fail("the count of patched blocks is out of range");
  for (std::int64_t i = 0; i < count; ++i) {
    in.expect("patch", 3);
    const std::int64_t bx = in.number(1), by = in.number(2);
    if (bx < 0 || bx >= patch_blocks_x(s.size) || by < 0 || by >= patch_blocks_y(s.size))
      in.fail("the block lies outside the map");
    const auto index = static_cast<std::int32_t>(by * patch_blocks_x(s.size) + bx);
    if (!s.patches.empty() && index <= s.patches.back().index)
      in.fail("the blocks are not in order");
    s.patches.push_back({index, in.hash(3)});
  }
}

void read_settings(StateReader& in, WorldState& s) {
  // A world of the default size writes no size line.
  if (in.next() && in.words().size() == 3 && in.words()[0] == "size") {
    const auto width = in.number(1, 8, kMaxWorldSide), height = in.number(2, 8, kMaxWorldSide);
    if (width % 8 != 0 || height % 8 != 0) in.fail("the size is not a world's size");
    s.size = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  } else {
    in.hold();
  }
  in.expect("draws", 1);
  if (in.words()[1] != "local" && in.words()[1] != "sequential")
    in.fail("draws are local or sequential");
  s.local_draws = in.words()[1] == "local";
  in.expect("seed", 1);
  s.seed = static_cast<std::uint32_t>(in.number(1, 0, UINT32_MAX));
  in.expect("statics", 1);
  s.statics = in.number32(1);
  in.expect("factor", 1);
  s.factor = in.number32(1);
  // The rectangle a compile keeps lies in the map, its minimum first.
  in.expect("rect", 4);
  const auto min_x = static_cast<std::int32_t>(in.number(1, 0, s.size.width));
  const auto min_y = static_cast<std::int32_t>(in.number(2, 0, s.size.height));
  s.rect = {min_x, min_y, static_cast<std::int32_t>(in.number(3, min_x, s.size.width)),
            static_cast<std::int32_t>(in.number(4, min_y, s.size.height))};
  in.expect("mapz-bmp", 1);
  s.altitude_bitmap = in.number(1, 0, 1) != 0;
  in.expect("whole", 1);
  s.whole = in.number(1, 0, 1) != 0;
}

}  // namespace

std::string format_state(const WorldState& s) {
  std::string out = std::string(kMagic) + " " + std::to_string(kWorldStateVersion) + "\n";
  if (!s.size.is_default())
    out += "size " + std::to_string(s.size.width) + " " + std::to_string(s.size.height) + "\n";
  out += std::string("draws ") + (s.local_draws ? "local" : "sequential") + "\n";
  out += "seed " + std::to_string(s.seed) + "\n";
  out += "statics " + std::to_string(s.statics) + "\n";
  out += "factor " + std::to_string(s.factor) + "\n";
  out += "rect " + std::to_string(s.rect.min_x) + " " + std::to_string(s.rect.min_y) + " " +
         std::to_string(s.rect.max_x) + " " + std::to_string(s.rect.max_y) + "\n";
  out += std::string("mapz-bmp ") + (s.altitude_bitmap ? "1" : "0") + "\n";
  out += std::string("whole ") + (s.whole ? "1" : "0") + "\n";
  out += "tables " + std::to_string(s.tables.size()) + "\n";
  for (const FilePrint& f : s.tables) format_file(out, "file", f);
  format_file(out, "add-file", s.add_file);
  out += "patches " + std::to_string(s.patches.size()) + "\n";
  for (const PatchBlock& p : s.patches)
    out += "patch " + std::to_string(p.index % patch_blocks_x(s.size)) + " " +
           std::to_string(p.index / patch_blocks_x(s.size)) + " " + hex(p.hash) + "\n";
  format_bitmap(out, "karte", s.karte);
  format_bitmap(out, "mapz", s.mapz);
  out += "world-files " + std::to_string(s.world_files.size()) + "\n";
  // The path last: config.dat may name one with spaces.
  for (const WorldFilePrint& f : s.world_files)
    out += "world-file " + std::to_string(f.size) + " " + std::to_string(f.changed) + " " + f.path +
           "\n";
  return out;
}

namespace {

void read_world_files(StateReader& in, WorldState& s) {
  in.expect("world-files", 1);
  const std::int64_t count = in.number(1, 0, kMaxWorldFiles);
  for (std::int64_t i = 0; i < count; ++i) {
    if (!in.next() || in.words().size() < 4 || in.words()[0] != "world-file")
      in.fail("expected 'world-file SIZE CHANGED PATH'");
    s.world_files.push_back(
        {in.rest(3), static_cast<std::uint64_t>(in.number(1, 0, INT64_MAX)), in.number(2)});
  }
}

}  // namespace

// The fixed lines, the tables' and world files' lines (a path of up to 4096
// bytes each), the patched blocks and the two largest bitmaps' fingerprints
// (17 bytes a block and a line of blocks per row of blocks), for the largest world.
const std::uint64_t kMaxWorldStateBytes = [] {
  const std::uint64_t path_line = 4096 + 64;
  constexpr WorldSize kLargest{kMaxWorldSide, kMaxWorldSide};
  const std::uint64_t patches = static_cast<std::uint64_t>(patch_blocks_x(kLargest)) *
                                static_cast<std::uint64_t>(patch_blocks_y(kLargest)) * 48;
  const std::uint64_t blocks = common::kMaxBmpPixels / (kPrintBlock * kPrintBlock) +
                               2 * common::kMaxBmpPixels / kPrintBlock + 2;
  const std::uint64_t bitmap = blocks * 17 + blocks * 8 + 64;
  return 4096 + (kMaxTables + kMaxWorldFiles + 1) * path_line + patches + 2 * bitmap;
}();

namespace {

// Why `file` is no state file to read: missing, not a regular file, or too long.
std::string unreadable_state(const fs::path& file) {
  common::FileStatus status;
  if (common::file_status(file, status)) return "there is none";
  if (const std::string what = what_is_not_a_file(status.kind); !what.empty())
    return "it is " + what + ", not a file: it is not read";
  if (status.size > kMaxWorldStateBytes)
    return "it is " + std::to_string(status.size) + " bytes long, more than a state file holds";
  return {};
}

}  // namespace

std::optional<WorldState> read_state(const fs::path& file, std::string& error) {
  if (const std::string why = unreadable_state(file); !why.empty()) {
    error = file.generic_string() + ": " + why;
    return std::nullopt;
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    error = file.generic_string() + ": there is none";
    return std::nullopt;
  }
  StateReader in(file, stream);
  WorldState s;
  try {
    in.expect(kMagic, 1);
    const std::int64_t version = in.number(1);
    // Version 1 took its fingerprints with another hash, version 2 kept no
    // add-file patches, version 3 not the world's files: every input counts
    // as changed.
    s.outdated_prints = version >= 1 && version <= 3;
    if (version != kWorldStateVersion && !s.outdated_prints)
      in.fail("version " + in.words()[1] + " is not one this terravel reads (it reads " +
              std::to_string(kWorldStateVersion) + ")");
    read_settings(in, s);
    in.expect("tables", 1);
    const std::int64_t count = in.number(1);
    if (count < 0 || count > kMaxTables) in.fail("the count of tables is out of range");
    for (std::int64_t i = 0; i < count; ++i) s.tables.push_back(read_file_print(in, "file"));
    s.add_file = read_file_print(in, "add-file");
    if (version >= 3) read_patches(in, s);
    s.karte = read_bitmap_print(in, "karte");
    s.mapz = read_bitmap_print(in, "mapz");
    if (version >= 4) read_world_files(in, s);
    if (in.next()) in.fail("unexpected text after the fingerprints");
  } catch (const std::runtime_error& e) {
    error = e.what();
    return std::nullopt;
  }
  return s;
}

namespace {

// The cell rectangles of the blocks that differ; the whole map when the size
// or readability differs.
std::vector<Rect> changed_blocks(const BitmapPrint& made, const BitmapPrint& now) {
  if (!made.readable || !now.readable || made.width != now.width || made.height != now.height ||
      made.blocks.size() != now.blocks.size())
    return {Rect{}};
  std::vector<Rect> out;
  for (std::int32_t by = 0; by < now.blocks_y; ++by)
    for (std::int32_t bx = 0; bx < now.blocks_x; ++bx) {
      const auto i = static_cast<std::size_t>(by * now.blocks_x + bx);
      if (made.blocks[i] == now.blocks[i]) continue;
      Rect r{bx * kPrintBlock, by * kPrintBlock, (bx + 1) * kPrintBlock, (by + 1) * kPrintBlock};
      // Pixels past the map's right or bottom edge lie in the grids' margin,
      // which the stages read as the neighbours of the cells along that edge:
      // a change there is a change of those cells.
      r.min_x = std::min(r.min_x, map_width() - 1);
      r.min_y = std::min(r.min_y, map_height() - 1);
      r.max_x = std::min(r.max_x, map_width());
      r.max_y = std::min(r.max_y, map_height());
      out.push_back(r);
    }
  return out;
}

// The blocks whose records differ: patched in one and not the other, or
// patched by other records.
std::vector<Rect> changed_patches(const std::vector<PatchBlock>& made,
                                  const std::vector<PatchBlock>& now) {
  std::vector<std::int32_t> changed;
  auto m = made.begin();
  auto n = now.begin();
  while (m != made.end() || n != now.end()) {
    if (n == now.end() || (m != made.end() && m->index < n->index)) {
      changed.push_back((m++)->index);
    } else if (m == made.end() || n->index < m->index) {
      changed.push_back((n++)->index);
    } else {
      if (m->hash != n->hash) changed.push_back(m->index);
      ++m, ++n;
    }
  }
  std::vector<Rect> out;
  for (const std::int32_t i : changed) {
    const std::int32_t bx = i % patch_blocks_x(), by = i / patch_blocks_x();
    out.push_back(
        {bx * kPrintBlock, by * kPrintBlock, (bx + 1) * kPrintBlock, (by + 1) * kPrintBlock});
  }
  return out;
}

}  // namespace

InputChanges compare_inputs(const WorldState& made, const WorldState& now) {
  InputChanges c;
  c.outdated_prints = made.outdated_prints;
  for (const FilePrint& f : now.tables) {
    const auto old = std::find_if(made.tables.begin(), made.tables.end(),
                                  [&](const FilePrint& m) { return m.path == f.path; });
    if (old == made.tables.end() || !(*old == f)) c.tables.push_back(f.path);
  }
  c.add_file = !(made.add_file == now.add_file);
  c.patches = changed_patches(made.patches, now.patches);
  c.karte = changed_blocks(made.karte, now.karte);
  c.mapz = changed_blocks(made.mapz, now.mapz);
  return c;
}

std::string InputChanges::summary() const {
  if (outdated_prints) return "the fingerprints (of an older terravel)";
  std::vector<std::string> parts;
  auto blocks = [&](const char* name, const std::vector<Rect>& rects) {
    if (rects.empty()) return;
    if (rects.size() == 1 && rects[0] == Rect{})
      parts.push_back(std::string(name) + " (whole)");
    else
      parts.push_back(std::string(name) + " (" + std::to_string(rects.size()) + " block" +
                      (rects.size() == 1 ? ")" : "s)"));
  };
  auto picture = [](std::string_view stem) {
    try {
      return picture_path(kBitmapsFolder, stem).generic_string();
    } catch (const FatalError&) {
      return picture_candidates(kBitmapsFolder, stem).front().generic_string();
    }
  };
  blocks(picture(kColourPicture).c_str(), karte);
  blocks(picture(kAltitudePicture).c_str(), mapz);
  parts.insert(parts.end(), tables.begin(), tables.end());
  if (add_file) {
    if (patches.empty())
      parts.push_back(kAddFile.generic_string());
    else
      blocks(kAddFile.generic_string().c_str(), patches);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out.empty() ? "nothing" : out;
}

}  // namespace terravel
