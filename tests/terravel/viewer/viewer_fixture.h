#pragma once

#include <future>
#include <memory>
#include <vector>

#include "app/viewer/view_world.h"

namespace terravel::viewer::testing {

// A world in memory for the viewer's tests: flat ground of altitude 0 in
// colour 0x406080 (tile 0x0100), painted 0x102030, no items, no changes; the
// later layers and the findings ready at once. Tests change cells as they need.
struct SmallView {
  SmallView();
  std::shared_ptr<ViewWorld> view;

  void set_cell(int x, int y, std::uint16_t tile, int altitude, std::uint32_t colour);
  // The items, any order; replaces those there were.
  void set_items(std::vector<PlacedItem> items);
  void set_changed(int x, int y, std::uint8_t flags);
  void set_findings(std::vector<Finding> findings);
};

inline constexpr std::uint32_t kGround = 0x406080;
inline constexpr std::uint32_t kPaintedGround = 0x102030;

}  // namespace terravel::viewer::testing
