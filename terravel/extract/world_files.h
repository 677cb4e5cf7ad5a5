#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/world.h"

namespace terravel {

// Readers of the files of a compiled world, taken back as they are written:
// the map file, the statics index and data files, the world-item script and an
// altitude or colour bitmap of the whole map. Each checks the file's shape
// before anything is taken from it.

// A file of an existing world that is missing or does not have the shape of
// its kind. The message names the file (and the line or entry) and the fault.
class WorldFileError : public std::runtime_error {
 public:
  explicit WorldFileError(const std::string& what) : std::runtime_error(what) {}
};

// The bytes of a whole file, mapped into memory: nothing is copied or cleared
// until a byte is changed, and a change stays in memory (the file is not
// written). An empty file has no bytes.
class FileImage {
 public:
  FileImage() = default;
  explicit FileImage(const std::filesystem::path& path);  // throws WorldFileError
  ~FileImage();
  FileImage(FileImage&& other) noexcept { *this = std::move(other); }
  FileImage& operator=(FileImage&& other) noexcept;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  std::span<std::uint8_t> bytes() { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A map file, which must be exactly a full map (768 x 512 blocks of 196 bytes).
FileImage read_map_image(const std::filesystem::path& path);

// A 6144 x 4096 24-bit bitmap as the bitmap writer writes it (54-byte header,
// rows bottom-up, no padding).
FileImage read_bitmap_image(const std::filesystem::path& path);

// A static item on its cell of the map.
struct PlacedItem {
  std::int32_t x = 0;
  std::int32_t y = 0;
  StaticItem item;
};

// The static items of a world grouped by block in block order (bx outer, by
// inner), and within a block in the order of the file they came from.
struct WorldItems {
  std::vector<std::uint32_t> block_first;  // kBlocksX * kBlocksY + 1 offsets into items
  std::vector<PlacedItem> items;

  std::span<const PlacedItem> block(std::size_t number) const {
    return {items.data() + block_first[number], items.data() + block_first[number + 1]};
  }
};

// The statics index and data files, checked: the index must hold one 12-byte
// entry per block; every entry's records must lie inside the data file, which
// must hold whole 7-byte records, and every record must name a cell of its block.
struct StaticsFiles {
  FileImage index, data;
};
StaticsFiles open_statics_files(const std::filesystem::path& index_path,
                                const std::filesystem::path& data_path);

// The items of the statics index and data files. The index must hold one 12-byte entry per
// block; every entry's records must lie inside the data file, which must hold
// whole 7-byte records, and every record must name a cell of its block. Values
// come back as the files store them: tile id and hue 0..65535, z -128..127.
WorldItems read_statics_files(const std::filesystem::path& index_path,
                              const std::filesystem::path& data_path);

// The world-item script: sections of eight lines, each item on a cell of the map.
WorldItems read_world_item_script(const std::filesystem::path& path);

// Gives every cell outside the working rectangle exactly the items `items`
// hold for it, in their order, replacing what the stages left there; the lists
// inside the rectangle stay. The world-item script writer, run over the whole
// map, then writes the rectangle as compiled and every other cell as it was.
void restore_items_outside_rect(World& world, const WorldItems& items);

// Gives World::z, outside the working rectangle, the altitudes of a map image.
void restore_altitudes_outside_rect(World& world, std::span<const std::uint8_t> map);

}  // namespace terravel
