// Reading a map file, as the extraction jobs do. The input is the start of a
// map file: a short file is read as far as it goes. The reader decodes only
// the blocks the input reaches and one more, in the first column of blocks,
// and the second column, which lies past the end of any short input (a whole
// map is 25 million cells; a column of blocks 32,768). Every cell decoded is
// checked against the bytes of the file, and the cells past those blocks must
// be left as they were.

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

// Whether every cell of the first `columns` columns of blocks and `rows`
// blocks of each holds what the input's bytes say (tile 0 and altitude 0 past
// its end).
FUZZ_NO_COVERAGE bool cells_match(const terravel::World& world, const std::uint8_t* data,
                                  std::size_t size, int columns, int rows) {
  const auto byte = [&](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0; };
  for (int x = 0; x < 8 * columns; ++x) {
    for (int y = 0; y < 8 * rows; ++y) {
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
  const std::size_t column_bytes =
      static_cast<std::size_t>(terravel::blocks_y()) * terravel::kMapBlockBytes;
  const int columns = static_cast<int>(std::min<std::size_t>(
      size / column_bytes + 2, static_cast<std::size_t>(terravel::blocks_x())));
  const int rows = static_cast<int>(std::min<std::size_t>(
      size / terravel::kMapBlockBytes + 1, static_cast<std::size_t>(terravel::blocks_y())));
  // Cells the reader must not touch: below the last block read and right of
  // the last column.
  constexpr std::int32_t kUntouched = -7;
  const int below = 8 * rows, right = 8 * columns;
  if (below < terravel::kMapHeight) world.karte.at(0, below) = kUntouched;
  if (right < terravel::kMapWidth) world.karte.at(right, 0) = kUntouched;
  bool read = false;
  fuzz::run_reader(
      [&] { read = terravel::read_map_columns(world, tokens(), file, columns, rows); });
  FUZZ_CHECK(read);
  FUZZ_CHECK(cells_match(world, data, size, columns, rows));
  FUZZ_CHECK(below >= terravel::kMapHeight || world.karte.at(0, below) == kUntouched);
  FUZZ_CHECK(right >= terravel::kMapWidth || world.karte.at(right, 0) == kUntouched);
  return 0;
}
