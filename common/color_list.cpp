#include "common/color_list.h"

namespace common {

TColorList::TColorList() {
  // A pixel has eight neighbours, so eight records are the most the cleaner ever needs.
  records_.reserve(8);
}

void TColorList::AddColor(std::uint32_t color) {
  for (TColorCount& record : records_) {
    if (record.Color == color) {
      ++record.Count;
      return;
    }
  }
  records_.push_back({color, 1});
}

std::uint32_t TColorList::MostFrequentColor() const {
  std::uint32_t best_color = 0;
  std::int32_t best_count = 0;
  for (const TColorCount& record : records_) {
    if (record.Count > best_count) {
      best_count = record.Count;
      best_color = record.Color;
    }
  }
  return best_color;
}

void TColorList::Clear() { records_.clear(); }

}  // namespace common
