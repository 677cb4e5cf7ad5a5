#pragma once

// terravel new DIR: a world of one's own, ready to paint and compiled once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/world.h"

namespace terravel {

// One file of the example world's tables, as the build put it in the program.
struct WorldFile {
  std::string_view name;  // "config.dat", "scripts/color_area.txt"
  std::string_view text;
};
// config.dat and the rule tables of examples/world, built in.
std::span<const WorldFile> example_tables();

// The seed a new world is compiled with, written to its settings.
inline constexpr std::uint32_t kNewWorldSeed = 2718;

// Writes a new world into `folder` (made when missing; refused when it holds
// anything): the example tables, an add-file without patches, blank
// canvases of the map's size (deep sea, grey 128 for no altitude change),
// the settings file (local draws, a fixed seed, factor 1000, statics files
// and the altitude bitmap) and palette.gpl, then compiles it once. Leaves
// the process in `folder`. Returns the exit status.
// `size`, when given, is written to the settings and sizes the canvases.
int run_new_world(const std::filesystem::path& folder,
                  std::optional<WorldSize> size = std::nullopt);

}  // namespace terravel
