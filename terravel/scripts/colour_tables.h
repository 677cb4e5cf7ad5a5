#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "scripts/table_text.h"

namespace terravel {

// One record of color_area.txt or color_coast.txt.
struct ColorRule {
  std::uint32_t colour = 0;
  std::int32_t group = 0;
  std::int32_t min_z = 0;
  std::int32_t max_z = 0;

  bool operator==(const ColorRule&) const = default;
};

struct ColourTables {
  std::vector<ColorRule> area;   // color_area_list, file order
  std::vector<ColorRule> coast;  // color_coast_list, file order (coast pairs)
};

class TextReader;

// The line on which each record of the tables begins, for messages.
struct ColourTableLines {
  std::vector<int> area;
  std::vector<int> coast;
};

// Reads color_area.txt and color_coast.txt.
ColourTables read_colour_tables(TableText area, TableText coast, ColourTableLines* lines = nullptr);
// Reads scripts_dir/color_area.txt and scripts_dir/color_coast.txt (opening
// color_coast.txt first); a missing file takes the common error path.
ColourTables read_colour_tables(const std::filesystem::path& scripts_dir,
                                ColourTableLines* lines = nullptr);

// Reads the records of one colour table from an open reader. A line that does
// not begin with a hexadecimal colour, or a record whose numbers are broken, is
// dropped with a warning; a record cut short by the end of the file is dropped
// and ends the table.
std::vector<ColorRule> read_colour_list(TextReader& in, std::vector<int>* lines = nullptr);

// A map from a colour to a small value, for the per-cell loops: built once per
// job from a rule list, looked up in constant time. Open addressing on a
// power-of-two table (at most 2^31 slots); nothing is allocated by a lookup.
template <typename V>
class ColourMap {
 public:
  ColourMap() { rehash(16); }

  // Adds the colour with this value unless the colour is present already, so
  // that entries added in file order keep the first match. Returns the value
  // stored for the colour.
  V& insert(std::uint32_t colour, const V& value) {
    if ((size_ + 1) * 2 > keys_.size()) rehash(keys_.size() * 2);
    std::size_t i = slot(colour);
    while (used_[i]) {
      if (keys_[i] == colour) return values_[i];
      i = (i + 1) & mask_;
    }
    used_[i] = 1;
    keys_[i] = colour;
    values_[i] = value;
    ++size_;
    return values_[i];
  }

  // The value of the colour, or null when it is absent.
  const V* find(std::uint32_t colour) const {
    std::size_t i = slot(colour);
    while (used_[i]) {
      if (keys_[i] == colour) return &values_[i];
      i = (i + 1) & mask_;
    }
    return nullptr;
  }
  V* find(std::uint32_t colour) {
    return const_cast<V*>(static_cast<const ColourMap&>(*this).find(colour));
  }

  std::size_t size() const { return size_; }

 private:
  std::size_t slot(std::uint32_t colour) const {
    return static_cast<std::size_t>((colour * 0x9E3779B1u) >> shift_);
  }
  void rehash(std::size_t capacity) {
    std::vector<std::uint32_t> keys(capacity);
    std::vector<V> values(capacity);
    std::vector<std::uint8_t> used(capacity);
    keys_.swap(keys);
    values_.swap(values);
    used_.swap(used);
    mask_ = capacity - 1;
    shift_ = 32;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    size_ = 0;
    for (std::size_t i = 0; i < used.size(); ++i)
      if (used[i]) insert(keys[i], values[i]);
  }

  std::vector<std::uint32_t> keys_;
  std::vector<V> values_;
  std::vector<std::uint8_t> used_;
  std::size_t mask_ = 0;
  int shift_ = 32;
  std::size_t size_ = 0;
};

}  // namespace terravel
