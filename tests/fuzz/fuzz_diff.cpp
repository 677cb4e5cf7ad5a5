// diff's reading and comparison of the items of two worlds: the input holds
// the world-item scripts of both, the old one before the first NUL byte and
// the new one after it, on two equal maps. A script that is refused must be
// refused with a message. The worlds are small (the first two columns of
// blocks and their first eight blocks: 16 x 64 cells), so that an input costs
// microseconds, not a comparison of 25 million cells and a grouping of items
// into 393,216 blocks. The comparison must be symmetric, find nothing when
// both scripts are the same text, and flag only cells that hold items.

#include <cstdint>
#include <string>
#include <vector>

#include "app/tools/diff.h"
#include "extract/world_files.h"
#include "output/map_file.h"
#include "terravel_fuzz.h"

namespace {

constexpr int kBlockColumns = 2;
constexpr int kBlockRows = 8;

const std::vector<std::uint8_t>& map_image() {
  static const std::vector<std::uint8_t>* map = new std::vector<std::uint8_t>(
      std::size_t{kBlockColumns} * static_cast<std::size_t>(terravel::blocks_y()) *
      terravel::kMapBlockBytes);
  return *map;
}

terravel::WorldItems read_script(std::string_view name, std::string_view text) {
  return terravel::read_world_item_script(fuzz::put_file(name, text), nullptr, kBlockColumns,
                                          kBlockRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t cut = input.find('\0');
  const std::string_view old_text = input.substr(0, cut);
  const std::string_view new_text =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  terravel::WorldItems old_items, new_items;
  try {
    old_items = read_script("old/statics.wsc", old_text);
    new_items = read_script("new/statics.wsc", new_text);
  } catch (const terravel::WorldFileError& e) {
    FUZZ_CHECK(std::string(e.what()).find("statics.wsc") != std::string::npos);
    return 0;
  }
  const auto& map = map_image();
  const terravel::WorldDiff forth =
      terravel::compare_worlds(map, map, &old_items, &new_items, kBlockColumns, kBlockRows);
  const terravel::WorldDiff back =
      terravel::compare_worlds(map, map, &new_items, &old_items, kBlockColumns, kBlockRows);
  FUZZ_CHECK(forth.items == back.items && forth.blocks == back.blocks);
  FUZZ_CHECK(forth.tiles == 0 && forth.altitudes == 0);
  if (old_text == new_text) FUZZ_CHECK(forth.identical());
  FUZZ_CHECK(forth.items <=
             static_cast<std::int64_t>(old_items.items.size() + new_items.items.size()));
  FUZZ_CHECK(forth.items == 0 ||
             (forth.area->max_x <= 8 * kBlockColumns && forth.area->max_y <= 8 * kBlockRows));
  return 0;
}
