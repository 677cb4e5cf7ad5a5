#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/world.h"
#include "stages/trace.h"

namespace terravel {

std::int32_t parse_dec_token(std::string_view token);
std::int32_t parse_hex_token(std::string_view token);

// A record of the add-file that patches a cell of the map.
struct AddFilePatch {
  std::int32_t x = 0, y = 0;
  std::uint16_t tile = 0;
  std::int8_t z = 0;
  int line = 0;
};

// Reads the add-file's records in file order and gives `patch` each one that
// is applied: inside the map, with a tile id that does not mark the record as
// left out. A record writes its cell's tile and altitude and nothing else; of
// two records for one cell the later wins. With `report_faults` the faults of
// the file are warnings. False when the file cannot be opened: no record is
// applied.
bool read_add_file(const std::filesystem::path& file, bool report_faults,
                   const std::function<void(const AddFilePatch&)>& patch);

// Applies the cell patches of the add-file and prints how many cells changed.
void apply_add_file(World& world, const std::filesystem::path& file);
// The same with a trace (NoTrace, or a CellTrace recording what set the cells
// of its target).
template <StageTrace Trace>
void apply_add_file(World& world, const std::filesystem::path& file, Trace& trace);

}  // namespace terravel
