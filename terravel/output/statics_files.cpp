#include "output/statics_files.h"

#include <cstdio>
#include <span>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "output/safe_file.h"

namespace terravel {

namespace {

constexpr std::size_t kRecordBytes = 7;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFu;

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void write_statics_files(World& world) {
  OutputSet set;
  OutputFile& index = set.add(world.config.statics_index_path);
  OutputFile& data = set.add(world.config.statics_data_path);
  write_statics_files(world, index, data);
  set.commit();
}

void write_statics_files(World& world, OutputFile& index, OutputFile& data) {
  write_statics_files(world, index, data, ExistingStatics{});
}

void say_item_count(std::int64_t items) {
  say("Static Items: " + std::to_string(items) + "\n");
  say(kSeparator);
}

void write_statics_files(World& world, OutputFile& index, OutputFile& data,
                         const ExistingStatics& keep) {
  say_item_count(write_statics_records(world, index, data, keep));
}

std::int64_t write_statics_records(World& world, OutputFile& index, OutputFile& data,
                                   const ExistingStatics& keep) {
  // One block's records, and the index entries of one column of blocks.
  std::vector<std::uint8_t> records, merged;
  records.reserve(64 * 16 * kRecordBytes);
  merged.reserve(64 * 16 * kRecordBytes);
  std::vector<std::uint8_t> entries(static_cast<std::size_t>(blocks_y()) * kEntryBytes);
  std::size_t entry_bytes = 0;
  const Rect& r = world.rect;
  std::size_t block = 0;

  // The existing records of a block: none for an empty entry.
  auto kept_of = [&]() -> std::span<const std::uint8_t> {
    const std::uint8_t* entry = keep.index.data() + block * kEntryBytes;
    const std::uint32_t start = get32(entry), length = get32(entry + 4);
    if (length == 0xFFFFFFFFu || length == 0) return {};
    return keep.data.subspan(start, length);
  };
  // Whether the rectangle holds a cell of the block.
  auto cut_by_rect = [&] {
    const int x0 = static_cast<int>(block / static_cast<std::size_t>(blocks_y())) * 8;
    const int y0 = static_cast<int>(block % static_cast<std::size_t>(blocks_y())) * 8;
    return x0 < r.max_x && x0 + 8 > r.min_x && y0 < r.max_y && y0 + 8 > r.min_y;
  };

  // The block's records from the lists, with the existing records of its cells
  // outside the rectangle merged in cell order (y outer, x inner).
  auto with_kept_records = [&]() -> std::span<const std::uint8_t> {
    const std::span<const std::uint8_t> kept = kept_of();
    if (kept.empty()) return records;
    // A block the rectangle misses keeps its records as they are.
    if (!cut_by_rect()) return kept;
    const int x0 = static_cast<int>(block / static_cast<std::size_t>(blocks_y())) * 8;
    const int y0 = static_cast<int>(block % static_cast<std::size_t>(blocks_y())) * 8;
    const std::uint8_t* old = kept.data();
    const std::uint8_t* old_end = old + kept.size();
    merged.clear();
    auto cell = [](const std::uint8_t* record) { return record[3] * 8 + record[2]; };
    std::size_t i = 0;
    for (; old < old_end; old += kRecordBytes) {
      if (r.contains(x0 + old[2], y0 + old[3])) continue;
      for (; i < records.size() && cell(&records[i]) < cell(old); i += kRecordBytes)
        merged.insert(merged.end(), &records[i], &records[i] + kRecordBytes);
      merged.insert(merged.end(), old, old + kRecordBytes);
    }
    merged.insert(merged.end(), records.begin() + static_cast<std::ptrdiff_t>(i), records.end());
    return merged;
  };

  // Kept records that follow each other in the existing data are written in
  // one piece.
  std::span<const std::uint8_t> pending;
  auto flush_pending = [&] {
    if (pending.empty()) return;
    if (keep.data_file && keep.data_file->is_open())
      data.write_copy_of(*keep.data_file,
                         static_cast<std::uint64_t>(pending.data() - keep.data.data()),
                         pending.size());
    else
      data.write(pending.data(), pending.size());
    pending = {};
  };
  auto write_data = [&](std::span<const std::uint8_t> bytes) {
    if (!pending.empty() && bytes.data() == pending.data() + pending.size() &&
        bytes.data() >= keep.data.data() && bytes.data() < keep.data.data() + keep.data.size()) {
      pending = {pending.data(), pending.size() + bytes.size()};
      return;
    }
    flush_pending();
    const bool kept = !keep.data.empty() && bytes.data() >= keep.data.data() &&
                      bytes.data() < keep.data.data() + keep.data.size();
    if (kept)
      pending = bytes;
    else
      data.write(bytes.data(), bytes.size());
  };

  std::uint32_t offset = 0;
  std::int64_t total = 0;
  take_items_in_block_order(
      world,
      [&](int x, int y, const StaticItem& item) {
        const std::uint8_t record[kRecordBytes] = {
            static_cast<std::uint8_t>(item.tile),     static_cast<std::uint8_t>(item.tile >> 8),
            static_cast<std::uint8_t>(x % 8),         static_cast<std::uint8_t>(y % 8),
            static_cast<std::uint8_t>(item.z),        static_cast<std::uint8_t>(item.hue),
            static_cast<std::uint8_t>(item.hue >> 8),
        };
        records.insert(records.end(), record, record + kRecordBytes);
      },
      [&] {
        const std::span<const std::uint8_t> written_records =
            keep.index.empty() ? std::span<const std::uint8_t>(records) : with_kept_records();
        if (std::uint64_t{offset} + written_records.size() > kMaxDataBytes) {
          throw StaticsTooLarge(world.config.statics_data_path + ": the records of block (" +
                                std::to_string(block / static_cast<std::size_t>(blocks_y())) +
                                ", " +
                                std::to_string(block % static_cast<std::size_t>(blocks_y())) +
                                ") would end at byte " +
                                std::to_string(std::uint64_t{offset} + written_records.size()) +
                                ", past what the 32-bit offsets of a statics index can address");
        }
        const auto length = static_cast<std::uint32_t>(written_records.size());
        if (length != 0) write_data(written_records);
        total += static_cast<std::int64_t>(length / kRecordBytes);
        records.clear();
        ++block;
        std::uint8_t* entry = entries.data() + entry_bytes;
        put32(entry, offset);
        offset += length;
        const std::uint32_t written = length == 0 ? 0xFFFFFFFFu : length;
        put32(entry + 4, written);
        put32(entry + 8, written);
        entry_bytes += kEntryBytes;
        if (entry_bytes == entries.size()) {
          index.write(entries.data(), entry_bytes);
          entry_bytes = 0;
        }
      });
  flush_pending();
  return total;
}

}  // namespace terravel
