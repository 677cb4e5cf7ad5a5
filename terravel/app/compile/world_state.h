#pragma once

// The state of a compiled world: how it was made and a fingerprint of every
// input it was made from, in a small text file beside config.dat that the
// compile writes with the world's files. An incremental compile reads it to
// find what changed since.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/world/jobs.h"
#include "app/world/world_folder.h"
#include "core/world.h"

namespace terravel {

inline constexpr int kWorldStateVersion = 4;

// The side of the square blocks of pixels a bitmap's fingerprint is taken of.
inline constexpr int kPrintBlock = 64;

// A fast 64-bit hash of bytes (not for secrets: to see that bytes changed).
std::uint64_t hash_bytes(const void* data, std::size_t size,
                         std::uint64_t seed = 0x243F6A8885A308D3u);

// The fingerprint of an input bitmap: one hash per block of kPrintBlock x
// kPrintBlock pixels, row of blocks by row of blocks from the top; a bitmap
// that cannot be read has `readable` false.
struct BitmapPrint {
  bool readable = false;
  std::int32_t width = 0, height = 0;  // in pixels; rows counted whichever way they are stored
  std::int32_t blocks_x = 0, blocks_y = 0;
  std::vector<std::uint64_t> blocks;
  bool operator==(const BitmapPrint&) const = default;
};
BitmapPrint print_bitmap(const std::filesystem::path& file);

// One input file and the hash of its bytes (nothing: the file is missing).
struct FilePrint {
  std::string path;  // as the user would type it, from the world's folder
  std::optional<std::uint64_t> hash;
  bool operator==(const FilePrint&) const = default;
};
FilePrint print_file(const std::filesystem::path& file);

// The cells an add-file patches, block by block: for every block of
// kPrintBlock x kPrintBlock cells of the map that a record patches, a hash of
// its records (cell, tile, altitude) in file order, by block index (row of
// blocks by row of blocks from the top of the map).
struct PatchBlock {
  std::int32_t index = 0;
  std::uint64_t hash = 0;
  bool operator==(const PatchBlock&) const = default;
};
inline std::int32_t patch_blocks_x(WorldSize size = world_size()) {
  return (size.width + kPrintBlock - 1) / kPrintBlock;
}
inline std::int32_t patch_blocks_y(WorldSize size = world_size()) {
  return (size.height + kPrintBlock - 1) / kPrintBlock;
}
// The add-file's patches; none when it cannot be opened, as the compile
// applies none then.
std::vector<PatchBlock> print_patches(const std::filesystem::path& file);

// One of the world's files as the compile that wrote it left it: its size and
// the time its contents or status last changed, which every later write,
// copy over it, truncation or replacement changes.
struct WorldFilePrint {
  std::string path;  // as config.dat names it
  std::uint64_t size = 0;
  std::int64_t changed = 0;
  bool operator==(const WorldFilePrint&) const = default;
};
// Nothing when `file` is missing or not a regular file.
std::optional<WorldFilePrint> print_world_file(const std::filesystem::path& file);

// The most bytes a state file can hold: the fingerprints of the largest
// bitmaps the compile reads, and every table's and world file's line. A
// longer file is refused unread.
extern const std::uint64_t kMaxWorldStateBytes;

struct WorldState {
  // The world's size; a state file without one is of a default-size world.
  WorldSize size;
  bool local_draws = false;
  std::uint32_t seed = 0;
  std::int32_t statics = 1;  // the answer: 1, 2, 3 or another (none)
  std::int32_t factor = 100;
  Rect rect;
  bool altitude_bitmap = false;
  // Whether every cell of the world's files was made from the inputs below:
  // a region update leaves the cells outside its rectangle as they were.
  bool whole = true;
  std::vector<FilePrint> tables;  // config.dat and the rule tables
  FilePrint add_file;
  std::vector<PatchBlock> patches;  // of the add-file, ascending by index
  BitmapPrint karte, mapz;
  // The world's files as this compile left them; empty until they are in
  // place (a state without them describes files it cannot vouch for).
  std::vector<WorldFilePrint> world_files;
  // Read from a state file of an older version, whose fingerprints were
  // taken another way: every input counts as changed.
  bool outdated_prints = false;
};

// The fingerprints of the inputs of the world in the current folder, with
// the settings left at their defaults.
WorldState print_inputs();

std::string format_state(const WorldState& state);
// Reads the state file `file`; nothing with `error` set ("FILE:LINE: ...")
// when it is missing or cannot be used: not a regular file, longer than
// kMaxWorldStateBytes, or a field out of its range (a rectangle past the map,
// more blocks than its bitmap has) is refused before any of it is used.
std::optional<WorldState> read_state(const std::filesystem::path& file, std::string& error);

// What differs between the inputs a world was made from and those of now.
struct InputChanges {
  std::vector<std::string> tables;  // config.dat and rule tables that changed
  bool add_file = false;
  // The blocks of cells whose add-file records changed, as cell rectangles.
  std::vector<Rect> patches;
  bool outdated_prints = false;  // the state's fingerprints cannot be compared
  // The blocks of pixels that changed, as cell rectangles (clipped to the
  // map: a block past its edge gives the cells along that edge); a bitmap
  // whose size changed or that cannot be read gives the whole map.
  std::vector<Rect> karte, mapz;
  bool any() const {
    return outdated_prints || !tables.empty() || add_file || !karte.empty() || !mapz.empty();
  }
  // "bmp/karte.bmp (3 blocks), scripts/items.txt" and so on.
  std::string summary() const;
};
InputChanges compare_inputs(const WorldState& made, const WorldState& now);

// Why the world's file `path` is not the one `state` describes ("" when it
// is): missing, never recorded, or changed since.
std::string world_file_mismatch(const WorldState& state, const std::filesystem::path& path);

// The settings of a compile, as the state keeps them.
void settings_into_state(const CompileAnswers& answers, bool local_draws, std::int32_t factor,
                         const Rect& rect, WorldState& state);
// The answers that compile the world again as its state says it was made.
CompileAnswers answers_from_state(const WorldState& state);

}  // namespace terravel
