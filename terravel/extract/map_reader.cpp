/*
 * Turns the map file into two grids, colours and altitudes, then repairs coast cells whose colour
 * is still undecided. read_map_columns does the reading, one column of blocks at a time through a
 * single buffer, and read_map_file runs it over the full width. compensate_coasts works on the
 * colour grid alone, so it has to follow the reading. Both steps only read the tokens they are
 * given.
 */
#include "extract/map_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform.h"
#include "core/errors.h"
#include "core/input_file.h"
#include "core/progress.h"
#include "output/map_file.h"

namespace terravel {

namespace {

// 100352 for the default size.
std::size_t block_column_bytes() { return static_cast<std::size_t>(blocks_y()) * kMapBlockBytes; }
// A block is this header, which is skipped, then 64 cells of 3 bytes row by row: cell (2, 1)
// begins at 4 + 3 * (8 * 1 + 2) = 34.
constexpr int kBlockHeaderBytes = 4;
constexpr int kCellBytes = 3;

// Opens the map file to read. The file is opened first, without waiting, and
// its type is checked on what was opened: a FIFO put in its place cannot keep
// the job waiting, and what was checked is what is read.
bool open_map_file(common::File& file, const std::filesystem::path& map_path,
                   const std::string& name) {
  common::FileStatus status;
  // Both calls return an error code, so each negation means success. An empty text from
  // what_is_not_a_file lets the opened file through.
  if (!file.open_to_read_at_once(map_path) && !file.status(status)) {
    const std::string what = what_is_not_a_file(status.kind);
    if (what.empty()) return true;
    warn(name + " is " + what + ", not a file: it is not read");
  }
  job_error("\nError: Can't open " + name + ".", name, name);
  note_trouble();
  return false;
}

}  // namespace

bool read_map_file(World& world, const ColourTokens& tokens,
                   const std::filesystem::path& map_path) {
  return read_map_columns(world, tokens, map_path, blocks_x());
}

bool read_map_columns(World& world, const ColourTokens& tokens,
                      const std::filesystem::path& map_path, int block_columns, int block_rows) {
  // Limits only the rows that are stored; each column is still read at its full length, because
  // the next one begins after it.
  const int height = 8 * std::clamp(block_rows, 1, blocks_y());
  const std::string name = common::path_utf8(map_path);
  common::File file;
  if (!open_map_file(file, map_path, name)) return false;
  say("SYS|Read " + name + " and create Array...\n");

  // One column of blocks (bx fixed, by from 0 to 511) at a time. Bytes past the
  // end of a short file read as 0: tile 0 and altitude 0.
  const std::size_t kBlockColumnBytes = block_column_bytes();
  std::vector<std::uint8_t> blocks(kBlockColumnBytes);
  std::size_t total = 0;
  bool ended = false;
  std::error_code read_error;
  ProgressCount progress("reading the map file", block_columns);
  for (int bx = 0; bx < block_columns; ++bx, progress.step()) {
    std::size_t got = 0;
    if (!ended) {
      const common::ReadResult result = file.read(blocks.data(), block_column_bytes());
      got = result.bytes;
      total += got;
      if (got < block_column_bytes()) {
        ended = true;
        read_error = result.error;
      }
    }
    // The buffer still holds the previous column, so whatever this read did not fill has to be
    // cleared. Once the file has ended, got is 0 and all of it is.
    if (got < block_column_bytes()) std::memset(blocks.data() + got, 0, block_column_bytes() - got);

    for (int cx = 0; cx < 8; ++cx) {
      std::int32_t* karte = world.karte.column(8 * bx + cx);
      const AltitudeGrid::Index z = AltitudeGrid::index(8 * bx + cx, 0);
      const std::uint8_t* block = blocks.data() + kBlockHeaderBytes + cx * kCellBytes;
      for (int y = 0; y < height; y += 8, block += kMapBlockBytes) {
        const std::uint8_t* cell = block;
        for (int cy = 0; cy < 8; ++cy, cell += 8 * kCellBytes) {
          // Low byte first: the bytes 0x34 0x12 give tile 0x1234 = 4660, which is past the token
          // table and is stored unchanged.
          const std::int32_t tile = cell[0] | (cell[1] << 8);
          karte[y + cy] =
              tile < kTokenCount ? tokens.token_table[static_cast<std::size_t>(tile)] : tile;
          world.z.store(z + static_cast<std::size_t>(y + cy), cell[2]);
        }
      }
    }
  }

  // Counted in full columns even when fewer rows are stored: two columns want 200704 bytes at the
  // default size.
  const std::size_t wanted = static_cast<std::size_t>(block_columns) * block_column_bytes();
  if (total < wanted) {
    std::string why = read_error ? "could not be read past byte " + std::to_string(total) + " (" +
                                       read_error.message() + ")"
                                 : "is shorter than a full map (" + std::to_string(total) + " of " +
                                       std::to_string(wanted) + " bytes)";
    warn("map file " + name + " " + why + "; the missing cells get tile 0 and altitude 0");
  }
  return true;
}

void compensate_coasts(World& world, const ColourTokens& tokens) {
  say("SYS|Compensate Coasts...\n");
  int colours = 0;
  while (colours < kCoastColourSlots &&
         tokens.coast_colours[static_cast<std::size_t>(colours)] != kCoastListEnd)
    ++colours;
  if (colours == 0) return;

  const Grid<std::int32_t>& karte = world.karte;
  // Searches outwards from one to three cells and skips the cell itself. Near the edges it asks
  // for coordinates from -2 up to three past the last cell.
  auto holds_near = [&](int x, int y, std::int32_t c) {
    for (int d = 1; d <= 3; ++d) {
      if (karte.get(x, y - d) == c || karte.get(x, y + d) == c || karte.get(x + d, y) == c ||
          karte.get(x - d, y) == c || karte.get(x + d, y + d) == c ||
          karte.get(x - d, y - d) == c || karte.get(x + d, y - d) == c ||
          karte.get(x - d, y + d) == c)
        return true;
    }
    return false;
  };

  for (int x = 1; x < map_width(); ++x) {
    std::int32_t* column = world.karte.column(x);
    for (int y = 1; y < map_height(); ++y) {
      // Tested once per cell, before the colours are tried, so a colour set by one round of the
      // inner loop can still be replaced by a later round.
      if (column[y] != undecided_colour) continue;
      // Every coast colour is tried, so the last one found decides.
      for (int i = 0; i < colours; ++i) {
        const std::int32_t c = tokens.coast_colours[static_cast<std::size_t>(i)];
        if (holds_near(x, y, c)) column[y] = c;
      }
    }
  }
}

}  // namespace terravel
