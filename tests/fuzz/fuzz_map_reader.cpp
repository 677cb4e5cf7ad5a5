// Reading a map file, as the extraction jobs do. The input is the start of the
// map file: a short file is read as far as it goes. Only the columns of blocks
// the input reaches and the one after it are decoded (a whole map is 25 million
// cells), and every cell of them is checked against the bytes of the file.

#include <algorithm>
#include <cstdint>

#include "extract/map_reader.h"
#include "output/map_file.h"
#include "terravel_fuzz.h"

namespace {

const terravel::ColourTokens& tokens() {
  static const terravel::ColourTokens* made = [] {
    auto* t = new terravel::ColourTokens;
    for (std::size_t id = 0; id < t->token_table.size(); ++id)
      t->token_table[id] = static_cast<std::int32_t>(0x10000 + id * 7);
    return t;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::put_file("world.map", fuzz::as_text(data, size));
  terravel::World& world = fuzz::shared_world();
  const std::size_t column_bytes = std::size_t{terravel::kBlocksY} * terravel::kMapBlockBytes;
  const int block_columns =
      static_cast<int>(std::min<std::size_t>(size / column_bytes + 1, terravel::kBlocksX));
  bool read = false;
  fuzz::run_reader(
      [&] { read = terravel::read_map_columns(world, tokens(), file, block_columns); });
  FUZZ_CHECK(read);

  const auto byte = [&](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0; };
  for (int x = 0; x < 8 * block_columns; ++x) {
    for (int y = 0; y < terravel::kMapHeight; ++y) {
      const std::size_t at = terravel::map_record_offset(x, y);
      const std::int32_t tile = static_cast<std::int32_t>(byte(at) | byte(at + 1) << 8);
      const std::int32_t colour = tile < terravel::kTokenCount
                                      ? tokens().token_table[static_cast<std::size_t>(tile)]
                                      : tile;
      FUZZ_CHECK(world.karte.at(x, y) == colour);
      FUZZ_CHECK(world.z.at(x, y) == static_cast<std::int32_t>(byte(at + 2)));
    }
  }
  return 0;
}
