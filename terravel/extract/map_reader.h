#pragma once

#include <cstdint>
#include <filesystem>

#include "core/world.h"
#include "scripts/colour_tokens.h"

namespace terravel {

// Reads the map file at `map_path` over the whole map: World::karte gets the
// colour of each cell's tile through the token table (ids of 4096 and above
// pass through as they are), World::z the altitude byte as an unsigned 0..255.
// The margin is not touched. A file that cannot be opened prints
// "\nError: Can't open PATH." and marks the run as troubled: false, and the
// grids are unchanged. A short file is read as far as it goes; the missing
// cells get the colour of tile 0 and altitude 0, with a warning.
bool read_map_file(World& world, const ColourTokens& tokens, const std::filesystem::path& map_path);

// The same for the first `block_columns` columns of blocks only (1 to 768;
// columns of 8 cells) and in them the first `block_rows` blocks (1 to 512),
// for a small world's tests: the file is laid out as a full map's, and the
// cells of the other blocks are not touched. A file is short when it ends
// before those columns do.
bool read_map_columns(World& world, const ColourTokens& tokens,
                      const std::filesystem::path& map_path, int block_columns,
                      int block_rows = blocks_y());

// Gives each cell still of undecided_colour, outside column 0 and row 0, the
// last coast colour found up to three cells away along the eight directions.
// Cells changed earlier in the scan (x outer, y inner) count at once.
void compensate_coasts(World& world, const ColourTokens& tokens);

}  // namespace terravel
