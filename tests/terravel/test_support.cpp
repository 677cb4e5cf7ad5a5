/*
 * Gives the tests scratch folders, byte-exact file helpers, hand-made map and bitmap data, and
 * whole runs of the program. TempDir and ScopedCwd undo their work in their destructors, so a test
 * that fails early still cleans up. The two run functions start a RunningTerravel and wait for it
 * in one step; a test that has to act meanwhile uses that class itself.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/bmp.h"
#include "output/map_file.h"

namespace terravel::testing {

std::unique_ptr<World> make_world() { return std::make_unique<World>(); }

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor; the folder
  // then stays behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& rel,
                                     const std::string& content) const {
  const auto file = path_ / rel;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
  return file;
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedCwd::~ScopedCwd() {
  // An object declared after the TempDir it enters is destroyed first, so the process leaves the
  // folder before that is removed.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

std::string state_without_world_files(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    // Eleven characters are the whole prefix with its space. A skipped line takes its newline
    // along, and a last line without one works too.
    if (text.compare(at, 11, "world-file ") != 0) out.append(text, at, end - at);
    at = end;
  }
  return out;
}

std::vector<StaticItem> items_of(const StaticStore& store, int x, int y) {
  std::vector<StaticItem> out;
  // The node whose next is 0 only ends the list: nodes 5, 6, 7 with next(7) == 0 give the items of
  // 5 and 6.
  for (std::uint32_t n = store.head(x, y); n != 0 && store.next(n) != 0; n = store.next(n))
    out.push_back(store.item(n));
  return out;
}

void put_map_cell(std::string& map, int x, int y, int tile, int z) {
  // The image must already reach this record, as nothing here enlarges it. Tile 0x1234 is stored
  // as 34 12, altitude -5 as the byte FB.
  const std::size_t at = map_record_offset(x, y);
  map[at] = static_cast<char>(tile);
  map[at + 1] = static_cast<char>(tile >> 8);
  map[at + 2] = static_cast<char>(z);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bmp24(const std::filesystem::path& file,
                 const std::vector<std::vector<std::uint32_t>>& pixels) {
  const int h = static_cast<int>(pixels.size());
  // Every row must be as wide as the first, whose size serves for all.
  const int w = h ? static_cast<int>(pixels[0].size()) : 0;
  const int row = static_cast<int>(common::bmp_row_bytes(static_cast<std::uint64_t>(w), 24));
  common::BmpHeader header = common::bmp24_header(w, h);
  header.image_size = static_cast<std::uint32_t>(row * h);
  const auto header_bytes = common::encode_bmp_header(header);
  std::string data(header_bytes.begin(), header_bytes.end());
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      data.push_back(static_cast<char>(p));
      data.push_back(static_cast<char>(p >> 8));
      data.push_back(static_cast<char>(p >> 16));
    }
    // Rows end on a multiple of four bytes: three pixels take 9 bytes and get 3 zero bytes.
    data.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << data;
}

std::filesystem::path worldgen_binary() {
  return std::filesystem::path(TERRAVEL_BINARY).parent_path() / ("worldgen" TERRAVEL_EXE_SUFFIX);
}

void copy_example_world(const std::filesystem::path& to) {
  const std::filesystem::path from =
      std::filesystem::path(TERRAVEL_TEST_DATA).parent_path().parent_path().parent_path() /
      "examples" / "world";
  std::filesystem::create_directories(to);
  // copy_file throws when the target exists, so `to` must not hold a config.dat yet.
  std::filesystem::copy_file(from / "config.dat", to / "config.dat");
  std::filesystem::copy(from / "scripts", to / "scripts", std::filesystem::copy_options::recursive);
  std::filesystem::copy(from / "addfiles", to / "addfiles",
                        std::filesystem::copy_options::recursive);
}

RunResult run_terravel(const std::filesystem::path& dir, const std::string& input,
                       const std::string& seed) {
  // The temporary lives until the return expression is done, so its folder outlasts the wait in
  // finish().
  return RunningTerravel(dir, input, seed).finish();
}

RunResult run_terravel_with_args(const std::filesystem::path& dir,
                                 const std::vector<std::string>& args, const std::string& input,
                                 const std::string& seed) {
  return RunningTerravel(dir, input, seed, args).finish();
}

}  // namespace terravel::testing
