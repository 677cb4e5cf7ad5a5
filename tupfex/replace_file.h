#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tupfex {

// Writes `data` to `path` the safe way (common::OutputFile): through a temporary
// file beside it that is renamed over it once complete, so that `path` is
// either replaced whole or left as it was; a symbolic link is followed, and a
// device or FIFO is written in place. Like terravel's outputs it is not synced
// to the disk: a crash of the machine right afterwards may lose it, never a
// failure of the program. Throws BitmapError.
void WriteFileReplacing(const std::filesystem::path& path, const std::uint8_t* data,
                        std::size_t size);
void WriteFileReplacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);

}  // namespace tupfex
