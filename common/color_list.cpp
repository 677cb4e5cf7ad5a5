#include "common/color_list.h"

namespace common {

TColorList::TColorList() {
  // A pixel has eight neighbours, so eight records are the most the cleaner ever needs.
  records_.reserve(8);
}

void TColorList::AddColor(std::uint32_t colour) {
  for (TColorCount& record : records_) {
    if (record.Color == colour) {
      ++record.Count;
      return;
    }
  }
  records_.push_back({colour, 1});
}

std::uint32_t TColorList::MostFrequentColor() const {
  std::uint32_t best_colour = 0;
  std::int32_t best_count = 0;
  for (const TColorCount& record : records_) {
    if (record.Count > best_count) {
      best_count = record.Count;
      best_colour = record.Color;
    }
  }
  return best_colour;
}

void TColorList::Clear() { records_.clear(); }

}  // namespace common
