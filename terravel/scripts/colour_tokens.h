#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "scripts/table_text.h"

namespace terravel {

// Reverse mapping from land tile ids to the karte colours that produce them,
// built from a second reading of the rule tables.

inline constexpr int kTokenCount = 4096;      // tile ids 0..4095 have an entry
inline constexpr int kCoastColourSlots = 10;  // coast pairs whose colour is kept
inline constexpr std::int32_t kCoastListEnd = -1;

// A tile that no table names yet.
inline constexpr std::int32_t undecided_colour = 0xE6FF00;
// A tile of a texture group that no colour record names.
inline constexpr std::int32_t unmapped_group_colour = 0xFFC8C8;

// A texture group and the karte colour it belongs to.
struct ColourRecord {
  std::int32_t group = 0;
  std::int32_t colour = 0;
};

constexpr std::array<std::int32_t, kCoastColourSlots> empty_coast_list() {
  std::array<std::int32_t, kCoastColourSlots> list{};
  list.fill(kCoastListEnd);
  return list;
}

// What the extraction jobs of one run share. The token table starts all zeros
// (the altitude job reads the map through it even when no colour job filled it).
struct ColourTokens {
  std::array<std::int32_t, kTokenCount> token_table{};
  // The first colour of each coast pair in file order; kCoastListEnd ends the list.
  std::array<std::int32_t, kCoastColourSlots> coast_colours = empty_coast_list();
  // The colour records in reading order; a lookup takes the first match.
  std::vector<ColourRecord> colour_records;
};

// Every token undecided, the coast colour list empty.
void reset_colour_tokens(ColourTokens& tokens);

// Gives tile `id` the colour if it has an entry and no colour yet.
void name_tile(ColourTokens& tokens, std::int32_t id, std::int32_t colour);

// The tables the colour extraction reads, in memory.
struct ColourTokenTexts {
  TableText area;            // color_area.txt
  TableText coast;           // color_coast.txt
  TableText mountains;       // color_mntn.txt
  TableText texture_area;    // texture_area.txt
  TableText texture_smooth;  // texture_smooth.txt
};

// Builds the token table as the colour extraction does, with its own reading
// of the tables. Every tile starts undecided and the coast colour list empty.
// The {group, colour} records of color_area.txt, color_coast.txt (both lines
// of a coast pair take the pair's first colour, which also joins
// coast_colours) and color_mntn.txt come first; then `after_records` runs (the
// job announces the token table there); then the tiles of every texture group
// of texture_area.txt take the colour of the first record naming the group (or
// unmapped_group_colour), and the tiles of every rule of texture_smooth.txt the
// rule's own colour. Prints a line for each table it reads.
void read_colour_tokens(ColourTokens& tokens, const ColourTokenTexts& texts,
                        const std::function<void()>& after_records = {});
// The same from the tables in scripts_dir; a missing table takes the common
// error path.
void read_colour_tokens(ColourTokens& tokens, const std::filesystem::path& scripts_dir,
                        const std::function<void()>& after_records = {});

}  // namespace terravel
