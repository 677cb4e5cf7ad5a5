#pragma once

#include <cstdint>
#include <filesystem>

#include "core/world.h"

namespace terravel {

// Writes the items of the working rectangle as a world-item script (statics.wsc),
// consuming the item lists, and prints the item count.
void write_statics_wsc(World& world, const std::filesystem::path& path);

// The same into a file opened by the caller, who commits it (or its set).
class OutputFile;
void write_statics_wsc(World& world, OutputFile& out);

// The same without a word on the console: returns the number of sections.
std::int64_t write_item_sections(World& world, OutputFile& out);

}  // namespace terravel
