#include "viewer_fixture.h"

#include <algorithm>

#include "test_support.h"

namespace terravel::viewer::testing {

namespace {

template <typename T>
std::shared_future<T> ready(T value) {
  std::promise<T> p;
  p.set_value(std::move(value));
  return p.get_future().share();
}

std::size_t block_of(int x, int y) {
  return static_cast<std::size_t>(x / 8) * kBlocksY + static_cast<std::size_t>(y / 8);
}

}  // namespace

SmallView::SmallView() : view(std::make_shared<ViewWorld>()) {
  view->compiled = terravel::testing::make_world();
  view->painted = terravel::testing::make_world();
  for (int x = 0; x < kMapWidth; ++x) {
    std::fill_n(view->compiled->karte.column(x), kMapHeight, static_cast<std::int32_t>(kGround));
    std::fill_n(view->compiled->tile.column(x), kMapHeight, std::uint16_t{0x0100});
    std::fill_n(view->painted->karte.column(x), kMapHeight,
                static_cast<std::int32_t>(kPaintedGround));
  }
  view->tokens.colour_records = {{7, static_cast<std::int32_t>(kPaintedGround)}};
  view->has_painted = view->has_items = view->has_diff = true;
  std::promise<void> done;
  done.set_value();
  view->rest = done.get_future().share();
  set_items({});
  view->diff = WorldDiff{};
  view->diff->cell_flags.assign(static_cast<std::size_t>(kMapWidth) * kMapHeight, 0);
  summarise_diff(*view);
  set_findings({});
}

void SmallView::set_cell(int x, int y, std::uint16_t tile, int altitude, std::uint32_t colour) {
  view->compiled->tile.at(x, y) = tile;
  view->compiled->z.set(x, y, altitude & 0xFF);  // as the map file's byte
  view->compiled->karte.at(x, y) = static_cast<std::int32_t>(colour);
}

void SmallView::set_items(std::vector<PlacedItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const PlacedItem& a, const PlacedItem& b) {
    return block_of(a.x, a.y) < block_of(b.x, b.y);
  });
  WorldItems& w = view->items;
  w.items = std::move(items);
  w.block_first.assign(static_cast<std::size_t>(kBlocksX) * kBlocksY + 1, 0);
  for (const PlacedItem& p : w.items) ++w.block_first[block_of(p.x, p.y) + 1];
  for (std::size_t b = 1; b < w.block_first.size(); ++b) w.block_first[b] += w.block_first[b - 1];
  count_items(*view);
}

void SmallView::set_changed(int x, int y, std::uint8_t flags) {
  view->diff->cell_flags[static_cast<std::size_t>(x) * kMapHeight + static_cast<std::size_t>(y)] =
      flags;
  summarise_diff(*view);
}

void SmallView::set_findings(std::vector<Finding> findings) {
  view->findings = ready(std::move(findings));
}

}  // namespace terravel::viewer::testing
