#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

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
  // Filled by read_colour_records, in reading order; a lookup takes the first match.
  std::vector<ColourRecord> colour_records;
};

// Every token undecided, the coast colour list empty.
void reset_colour_tokens(ColourTokens& tokens);

// Gives tile `id` the colour if it has an entry and no colour yet.
void name_tile(ColourTokens& tokens, std::int32_t id, std::int32_t colour);

// Reads {group, colour} records from scripts_dir/color_area.txt,
// color_coast.txt (both lines of a coast pair take the pair's first colour,
// which also joins coast_colours) and color_mntn.txt. Returns the number read.
std::int32_t read_colour_records(ColourTokens& tokens, const std::filesystem::path& scripts_dir);

// Colours the tiles of every texture group of scripts_dir/texture_area.txt with
// the colour of the first of the first `record_count` colour records naming the
// group, or unmapped_group_colour.
void tokens_from_texture_area(ColourTokens& tokens, std::int32_t record_count,
                              const std::filesystem::path& scripts_dir);

// Colours the tiles of every smoothing rule of scripts_dir/texture_smooth.txt
// with the rule's own colour.
void tokens_from_texture_smooth(ColourTokens& tokens, const std::filesystem::path& scripts_dir);

}  // namespace terravel
