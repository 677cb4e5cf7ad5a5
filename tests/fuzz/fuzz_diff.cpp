// diff's reading and comparison of the items of two worlds: the input holds
// the world-item scripts of both, the old one before the first NUL byte and
// the new one after it, on two equal maps. A script that is refused must be
// refused with a message. The worlds compared are small (the first columns of
// blocks; items beyond them are not compared), so that an input costs
// milliseconds, not a comparison of 25 million cells. The comparison must be
// symmetric, find nothing when both scripts are the same text, and flag only
// cells whose lists differ.

#include <cstdint>
#include <string>
#include <vector>

#include "app/diff.h"
#include "extract/world_files.h"
#include "output/map_file.h"
#include "terravel_fuzz.h"

namespace {

constexpr int kBlockColumns = 2;

const std::vector<std::uint8_t>& map_image() {
  static const std::vector<std::uint8_t>* map = new std::vector<std::uint8_t>(
      std::size_t{kBlockColumns} * terravel::kBlocksY * terravel::kMapBlockBytes);
  return *map;
}

std::int64_t items_within(const terravel::WorldItems& items) {
  std::int64_t n = 0;
  for (const terravel::PlacedItem& p : items.items) n += p.x < 8 * kBlockColumns;
  return n;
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
    old_items = terravel::read_world_item_script(fuzz::put_file("old/statics.wsc", old_text));
    new_items = terravel::read_world_item_script(fuzz::put_file("new/statics.wsc", new_text));
  } catch (const terravel::WorldFileError& e) {
    FUZZ_CHECK(std::string(e.what()).find("statics.wsc") != std::string::npos);
    return 0;
  }
  const auto& map = map_image();
  const terravel::WorldDiff forth =
      terravel::compare_worlds(map, map, &old_items, &new_items, kBlockColumns);
  const terravel::WorldDiff back =
      terravel::compare_worlds(map, map, &new_items, &old_items, kBlockColumns);
  FUZZ_CHECK(forth.items == back.items && forth.blocks == back.blocks);
  FUZZ_CHECK(forth.tiles == 0 && forth.altitudes == 0);
  if (old_text == new_text) FUZZ_CHECK(forth.identical());
  FUZZ_CHECK(forth.items <= items_within(old_items) + items_within(new_items));
  FUZZ_CHECK(forth.items == 0 || forth.area->max_x <= 8 * kBlockColumns);
  return 0;
}
