#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform.h"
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

// The bytes of a whole file of an existing world, read into memory once: what
// was checked is what is used, and another program that cuts the file short or
// rewrites it later cannot change them. The file must be a regular file, and
// is checked before it is opened, so that a FIFO in its place never blocks.
// `check_size` sees the file's size before any memory is taken for it and
// throws WorldFileError for a size that the file's kind cannot have.
class FileImage {
 public:
  FileImage() = default;
  explicit FileImage(const std::filesystem::path& path,  // throws WorldFileError
                     const std::function<void(std::uint64_t)>& check_size = {});

  std::span<std::uint8_t> bytes() { return bytes_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // The file as opened to be read, still open: for copies of its bytes that
  // the system makes (they are the bytes read while changed_since_read()
  // finds nothing).
  const common::File& file() const { return file_; }
  // Closes the file (the bytes read stay): a file still open cannot be
  // replaced on every system. changed_since_read() looks at the path.
  void close_file() { file_ = common::File(); }

  // Empty while the file at the path is still the one that was read, unchanged
  // since; otherwise a message that names the file and says what happened.
  // An empty image (never read) has not changed.
  std::string changed_since_read() const;

 private:
  std::filesystem::path path_;
  common::FileStatus read_;  // the file as it was when read
  std::vector<std::uint8_t> bytes_;
  common::File file_;
};

// A file of an existing world opened and checked as FileImage checks it, but
// not read into memory: its bytes are read (or copied by the system) as they
// are needed. Another program that changes it meanwhile is seen by
// changed_since_read() before anything replaces it, and a read it cut short
// throws WorldFileError.
class OpenedFile {
 public:
  OpenedFile() = default;
  explicit OpenedFile(const std::filesystem::path& path,  // throws WorldFileError
                      const std::function<void(std::uint64_t)>& check_size = {});

  bool is_open() const { return file_.is_open(); }
  const common::File& file() const { return file_; }
  // As FileImage's: nothing can be read afterwards.
  void close_file() { file_ = common::File(); }
  std::uint64_t size() const { return read_.size; }
  void read_at(std::uint64_t offset, void* to, std::size_t size) const;
  std::vector<std::uint8_t> read_all() const;
  // As FileImage's; a file never opened has not changed.
  std::string changed_since_read() const;

 private:
  std::filesystem::path path_;
  common::FileStatus read_;
  common::File file_;
};

// A map file, which must be exactly a full map of the world's size ((W/8) x
// (H/8) blocks of 196 bytes); a file of another size is refused before any
// memory is taken for it.
FileImage read_map_image(const std::filesystem::path& path);
// The same, opened and not read.
OpenedFile open_map_file(const std::filesystem::path& path);

// The size of the world whose map file has `bytes` bytes: the default size for
// the default's length, else the size nearest a square (width not below
// height) with that many blocks; nothing when no size has that length.
std::optional<WorldSize> world_size_of_map(std::uint64_t bytes);

// A W x H 24-bit bitmap (the world's size) as the bitmap writer writes it (54-byte header,
// rows bottom-up, no padding).
FileImage read_bitmap_image(const std::filesystem::path& path);
// The same, opened and not read past its header.
OpenedFile open_bitmap_file(const std::filesystem::path& path);

// A static item on its cell of the map.
struct PlacedItem {
  std::int32_t x = 0;
  std::int32_t y = 0;
  StaticItem item;
};

// The static items of a world grouped by block in block order (bx outer, by
// inner), and within a block in the order of the file they came from.
struct WorldItems {
  std::vector<std::uint32_t> block_first;  // blocks_x() * blocks_y() + 1 offsets into items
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

// The same for statics files already read, under the names the messages give
// them: the entries of the first `blocks` blocks of `index` (all of them for a
// world's files; fewer for a test of a small world, whose block_first then
// covers only those blocks).
WorldItems decode_statics(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data,
                          const std::string& index_name, const std::string& data_name,
                          std::size_t blocks = static_cast<std::size_t>(blocks_x()) *
                                               static_cast<std::size_t>(blocks_y()));

// The world-item script: sections of eight lines, each item on a cell of the map.
// `image`, when given, keeps the file as read. `block_columns` and `block_rows`
// make the map a small world's, for tests: its first columns of blocks and
// their first blocks. A cell past them lies off that map, and block_first
// covers the blocks of those columns only.
WorldItems read_world_item_script(const std::filesystem::path& path, FileImage* image = nullptr,
                                  int block_columns = blocks_x(), int block_rows = blocks_y());

// Every item of the world-item script `file` (opened from `path`) to `item`,
// in file order, read a piece at a time: the script is never held whole.
// Faults throw WorldFileError as read_world_item_script's do.
void for_each_world_item(const OpenedFile& file, const std::filesystem::path& path,
                         const std::function<void(const PlacedItem&)>& item,
                         int block_columns = blocks_x(), int block_rows = blocks_y());

// Gives every cell outside the working rectangle exactly the items the
// world-item script `script` holds for it, in their order, replacing what the
// stages left there; the lists inside the rectangle stay. The world-item
// script writer, run over the whole map, then writes the rectangle as
// compiled and every other cell as it was. Throws WorldFileError when the
// script cannot be read again.
void restore_items_outside_rect(World& world, const OpenedFile& script,
                                const std::filesystem::path& path);

// Gives World::z, outside the working rectangle, the altitudes of a map image.
void restore_altitudes_outside_rect(World& world, std::span<const std::uint8_t> map);

}  // namespace terravel
