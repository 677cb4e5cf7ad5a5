// The existing world's statics files, as an update (compile --rect ... --update)
// and diff read them. A world's index holds an entry for each of the 393,216
// blocks, far more than a fuzzer's input, so the input is a small world's: its
// first byte gives the number of blocks (up to 255), their entries follow (12
// bytes each, for blocks 0, 1, 2, ...), and the rest of the input is the data
// file. Every later block is empty. The files are decoded as read (the reading
// of files has tests of its own), so that an input costs microseconds. Files
// that are refused must be refused with a message; ones that are taken must
// give one item per record their index names, each on a cell of its block, the
// blocks' records in order and apart.

#include <cstdint>
#include <span>
#include <string>

#include "extract/world_files.h"
#include "terravel_fuzz.h"

namespace {

std::uint32_t get32(const std::string& b, std::size_t at) {
  const auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + i]));
  };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t entries = std::min<std::size_t>(data[0], (size - 1) / 12);
  const std::string index(fuzz::as_text(data + 1, entries * 12));
  const std::span<const std::uint8_t> index_bytes(data + 1, entries * 12);
  const std::span<const std::uint8_t> data_bytes(data + 1 + entries * 12, size - 1 - entries * 12);

  terravel::WorldItems items;
  try {
    items =
        terravel::decode_statics(index_bytes, data_bytes, "statics.idx", "statics.dat", entries);
  } catch (const terravel::WorldFileError& e) {
    FUZZ_CHECK(std::string(e.what()).find("statics.") != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(items.block_first.size() == entries + 1);
  std::uint64_t end = 0;
  std::size_t records = 0;
  for (std::size_t b = 0; b < entries; ++b) {
    const std::uint32_t start = get32(index, b * 12), length = get32(index, b * 12 + 4);
    if (length == 0xFFFFFFFFu || length == 0) continue;
    FUZZ_CHECK(start >= end);
    end = std::uint64_t{start} + length;
    records += length / 7;
    FUZZ_CHECK(items.block(b).size() == length / 7);
  }
  FUZZ_CHECK(items.items.size() == records);
  for (std::size_t b = 0; b < entries; ++b)
    for (const terravel::PlacedItem& p : items.block(b))
      FUZZ_CHECK(static_cast<std::size_t>(p.x / 8) *
                         static_cast<std::size_t>(terravel::blocks_y()) +
                     static_cast<std::size_t>(p.y / 8) ==
                 b);
  return 0;
}
