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

// Stores the low byte first whatever the byte order of the machine: 0x12345678 becomes 78 56 34
// 12.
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

namespace {

// The writer of the statics records of write_statics_records: the records of
// one block at a time, merged with the existing records of an update, and the
// index entries of one column of blocks.
class StaticsWriter {
 public:
  StaticsWriter(World& world, OutputFile& index, OutputFile& data, const ExistingStatics& keep)
      : world_(world), index_(index), data_(data), keep_(keep), r_(world.rect) {
    records_.reserve(64 * 16 * kRecordBytes);
    merged_.reserve(64 * 16 * kRecordBytes);
    entries_.resize(static_cast<std::size_t>(blocks_y()) * kEntryBytes);
  }

  // An item of the current block, at cell (x, y) of the map.
  void add_record(int x, int y, const StaticItem& item) {
    const std::uint8_t record[kRecordBytes] = {
        static_cast<std::uint8_t>(item.tile),     static_cast<std::uint8_t>(item.tile >> 8),
        static_cast<std::uint8_t>(x % 8),         static_cast<std::uint8_t>(y % 8),
        static_cast<std::uint8_t>(item.z),        static_cast<std::uint8_t>(item.hue),
        static_cast<std::uint8_t>(item.hue >> 8),
    };
    records_.insert(records_.end(), record, record + kRecordBytes);
  }

  // Writes the current block's records and its index entry; the next block
  // follows.
  void end_block() {
    const std::span<const std::uint8_t> written_records =
        keep_.index.empty() ? std::span<const std::uint8_t>(records_) : with_kept_records();
    if (std::uint64_t{offset_} + written_records.size() > kMaxDataBytes) {
      throw StaticsTooLarge(world_.config.statics_data_path + ": the records of block (" +
                            std::to_string(block_ / static_cast<std::size_t>(blocks_y())) + ", " +
                            std::to_string(block_ % static_cast<std::size_t>(blocks_y())) +
                            ") would end at byte " +
                            std::to_string(std::uint64_t{offset_} + written_records.size()) +
                            ", past what the 32-bit offsets of a statics index can address");
    }
    const auto length = static_cast<std::uint32_t>(written_records.size());
    if (length != 0) write_data(written_records);
    total_ += static_cast<std::int64_t>(length / kRecordBytes);
    records_.clear();
    ++block_;
    add_entry(length);
  }

  // Writes what is still pending; returns the number of records written.
  std::int64_t finish() {
    flush_pending();
    return total_;
  }

 private:
  void add_entry(std::uint32_t length) {
    std::uint8_t* entry = entries_.data() + entry_bytes_;
    put32(entry, offset_);
    offset_ += length;
    const std::uint32_t written = length == 0 ? 0xFFFFFFFFu : length;
    put32(entry + 4, written);
    put32(entry + 8, written);
    entry_bytes_ += kEntryBytes;
    if (entry_bytes_ == entries_.size()) {
      index_.write(entries_.data(), entry_bytes_);
      entry_bytes_ = 0;
    }
  }

  // The existing records of the current block: none for an empty entry.
  std::span<const std::uint8_t> kept_of() const {
    const std::uint8_t* entry = keep_.index.data() + block_ * kEntryBytes;
    const std::uint32_t start = get32(entry), length = get32(entry + 4);
    if (length == 0xFFFFFFFFu || length == 0) return {};
    return keep_.data.subspan(start, length);
  }

  int block_x0() const {
    return static_cast<int>(block_ / static_cast<std::size_t>(blocks_y())) * 8;
  }
  int block_y0() const {
    return static_cast<int>(block_ % static_cast<std::size_t>(blocks_y())) * 8;
  }

  // Whether the rectangle holds a cell of the current block.
  bool cut_by_rect() const {
    const int x0 = block_x0(), y0 = block_y0();
    return x0 < r_.max_x && x0 + 8 > r_.min_x && y0 < r_.max_y && y0 + 8 > r_.min_y;
  }

  // The block's records from the lists, with the existing records of its cells
  // outside the rectangle merged in cell order (y outer, x inner).
  std::span<const std::uint8_t> with_kept_records() {
    const std::span<const std::uint8_t> kept = kept_of();
    if (kept.empty()) return records_;
    // A block the rectangle misses keeps its records as they are.
    if (!cut_by_rect()) return kept;
    const int x0 = block_x0(), y0 = block_y0();
    const std::uint8_t* old = kept.data();
    const std::uint8_t* old_end = old + kept.size();
    merged_.clear();
    auto cell = [](const std::uint8_t* record) { return record[3] * 8 + record[2]; };
    std::size_t i = 0;
    for (; old < old_end; old += kRecordBytes) {
      if (r_.contains(x0 + old[2], y0 + old[3])) continue;
      for (; i < records_.size() && cell(&records_[i]) < cell(old); i += kRecordBytes)
        merged_.insert(merged_.end(), &records_[i], &records_[i] + kRecordBytes);
      merged_.insert(merged_.end(), old, old + kRecordBytes);
    }
    merged_.insert(merged_.end(), records_.begin() + static_cast<std::ptrdiff_t>(i),
                   records_.end());
    return merged_;
  }

  bool in_kept_data(const std::uint8_t* p) const {
    return p >= keep_.data.data() && p < keep_.data.data() + keep_.data.size();
  }

  // Kept records that follow each other in the existing data are written in
  // one piece.
  void flush_pending() {
    if (pending_.empty()) return;
    if (keep_.data_file && keep_.data_file->is_open())
      data_.write_copy_of(*keep_.data_file,
                          static_cast<std::uint64_t>(pending_.data() - keep_.data.data()),
                          pending_.size());
    else
      data_.write(pending_.data(), pending_.size());
    pending_ = {};
  }

  void write_data(std::span<const std::uint8_t> bytes) {
    if (!pending_.empty() && bytes.data() == pending_.data() + pending_.size() &&
        in_kept_data(bytes.data())) {
      pending_ = {pending_.data(), pending_.size() + bytes.size()};
      return;
    }
    flush_pending();
    if (!keep_.data.empty() && in_kept_data(bytes.data()))
      pending_ = bytes;
    else
      data_.write(bytes.data(), bytes.size());
  }

  World& world_;
  OutputFile& index_;
  OutputFile& data_;
  const ExistingStatics& keep_;
  const Rect& r_;
  // One block's records, and the index entries of one column of blocks.
  std::vector<std::uint8_t> records_, merged_, entries_;
  std::size_t entry_bytes_ = 0;
  std::size_t block_ = 0;
  std::span<const std::uint8_t> pending_;
  std::uint32_t offset_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace

std::int64_t write_statics_records(World& world, OutputFile& index, OutputFile& data,
                                   const ExistingStatics& keep) {
  StaticsWriter writer(world, index, data, keep);
  take_items_in_block_order(
      world, [&](int x, int y, const StaticItem& item) { writer.add_record(x, y, item); },
      [&] { writer.end_block(); });
  return writer.finish();
}

}  // namespace terravel
