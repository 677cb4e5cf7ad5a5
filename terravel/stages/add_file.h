#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/world.h"

namespace terravel {

std::int32_t parse_dec_token(std::string_view token);
std::int32_t parse_hex_token(std::string_view token);

// Applies the cell patches of the add-file and prints how many cells changed.
void apply_add_file(World& world, const std::filesystem::path& file);

}  // namespace terravel
