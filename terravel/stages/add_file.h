#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/world.h"
#include "stages/trace.h"

namespace terravel {

std::int32_t parse_dec_token(std::string_view token);
std::int32_t parse_hex_token(std::string_view token);

// Applies the cell patches of the add-file and prints how many cells changed.
void apply_add_file(World& world, const std::filesystem::path& file);
// The same, recording what set the cells of the trace's target.
void apply_add_file(World& world, const std::filesystem::path& file, CellTrace& trace);
inline void apply_add_file(World& world, const std::filesystem::path& file, NoTrace&) {
  apply_add_file(world, file);
}

}  // namespace terravel
