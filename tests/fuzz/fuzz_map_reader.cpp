// Reading a map file, as the extraction jobs do. The input is the start of the
// map file: a short file is read as far as it goes. Only the columns of blocks
// the input reaches are decoded (a whole map is 25 million cells; a column of
// blocks 32,768), and every cell of them is checked against the bytes of the
// file, outside the fuzzer's feedback, so that an input costs well under a
// millisecond.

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

// Whether every cell of the first `block_columns` columns of blocks holds what
// the input's bytes say (tile 0 and altitude 0 past its end).
FUZZ_NO_COVERAGE bool cells_match(const terravel::World& world, const std::uint8_t* data,
                                  std::size_t size, int block_columns) {
  const auto byte = [&](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0; };
  for (int x = 0; x < 8 * block_columns; ++x) {
    for (int y = 0; y < terravel::kMapHeight; ++y) {
      const std::size_t at = terravel::map_record_offset(x, y);
      const std::int32_t tile = static_cast<std::int32_t>(byte(at) | byte(at + 1) << 8);
      const std::int32_t colour = tile < terravel::kTokenCount
                                      ? tokens().token_table[static_cast<std::size_t>(tile)]
                                      : tile;
      if (world.karte.at(x, y) != colour) return false;
      if (world.z.at(x, y) != static_cast<std::int32_t>(byte(at + 2))) return false;
    }
  }
  return true;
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
  FUZZ_CHECK(cells_match(world, data, size, block_columns));
  return 0;
}
