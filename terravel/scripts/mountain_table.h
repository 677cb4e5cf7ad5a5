#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "scripts/table_text.h"

namespace terravel {

inline constexpr int kMountainRings = 7;

struct MountainRecord {
  std::uint32_t colour = 0;
  std::int32_t group = 0;
  std::int32_t ignore_mapz = 0;
  std::uint32_t top_colour = 0;
  std::int32_t top_group = 0;
  std::array<std::int32_t, kMountainRings> ring_min{};
  std::array<std::int32_t, kMountainRings> ring_max{};
};

using MountainTable = std::vector<MountainRecord>;  // mountain_table, file order

// Reads color_mntn.txt. A record that the end of the file cuts short is
// dropped with a warning. `lines`, when given, receives the line of each
// record's title.
MountainTable read_mountain_table(TableText text, std::vector<int>* lines = nullptr);
// Reads scripts_dir/color_mntn.txt; a missing file takes the common error path.
MountainTable read_mountain_table(const std::filesystem::path& scripts_dir,
                                  std::vector<int>* lines = nullptr);

// The records of each colour, found without walking the table: built once per
// job, it answers with the indices (from 0) of the records of a colour in file
// order, so the first of them is the record a walk of the table finds first.
class MountainIndex {
 public:
  explicit MountainIndex(const MountainTable& table);

  std::span<const std::uint32_t> find(std::uint32_t colour) const;

 private:
  std::vector<std::uint32_t> colours_;  // distinct colours, ascending
  std::vector<std::uint32_t> begin_;    // colours_.size() + 1 offsets into records_
  std::vector<std::uint32_t> records_;  // record indices by colour, file order within one
};

// A lookup that remembers its last answer: neighbouring cells mostly share a
// colour, so a scan over painted areas rarely searches the index.
class MountainLookup {
 public:
  explicit MountainLookup(const MountainIndex& index)
      : index_(index), colour_(0), records_(index.find(0)) {}

  std::span<const std::uint32_t> find(std::uint32_t colour) {
    if (colour != colour_) {
      colour_ = colour;
      records_ = index_.find(colour);
    }
    return records_;
  }

 private:
  const MountainIndex& index_;
  std::uint32_t colour_;
  std::span<const std::uint32_t> records_;
};

}  // namespace terravel
