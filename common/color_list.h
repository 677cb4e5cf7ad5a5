#pragma once

#include <cstdint>
#include <vector>

namespace common {

// The colour count of the pixel cleaner. TColorList, TColorCount and their
// members keep the names tupfex has always given them.
struct TColorCount {
  std::uint32_t Color;
  std::int32_t Count;
};

// Counts colours in the order they were first added. Colours are compared as whole
// 32-bit values.
class TColorList {
 public:
  TColorList();

  // Adds one to the record of this colour, or appends a record {colour, 1}.
  void AddColor(std::uint32_t colour);

  // The colour with the highest count; of several with the same count the one added
  // first. 0 when the list is empty.
  std::uint32_t MostFrequentColor() const;

  // Forgets every record but keeps the storage, so one list can serve many pixels.
  void Clear();

  const std::vector<TColorCount>& Records() const { return records_; }

 private:
  std::vector<TColorCount> records_;
};

}  // namespace common
