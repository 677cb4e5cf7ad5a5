#include "stages/coast_marking.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace terravel {

namespace {

// Whether a cell of terrain colour a lies on the two-cell band along an edge of
// its area; c[0] .. c[4] point at the cell's row in the columns x-2 .. x+2. The
// probes that must differ lie two cells away.
inline bool on_coast_band(const std::int32_t* const c[5], std::int32_t a) {
  auto K = [&](int dx, int dy) { return c[dx + 2][dy]; };
  const bool up2 = K(0, -2) != a, down2 = K(0, 2) != a;
  const bool right2 = K(2, 0) != a, left2 = K(-2, 0) != a;
  const bool left = K(-1, 0) == a, right = K(1, 0) == a;
  const bool up = K(0, -1) == a, down = K(0, 1) == a;
  return (up2 && left && right) ||               // 1
         (down2 && left && right) ||             // 2
         (right2 && up && down) ||               // 3
         (left2 && up && down) ||                // 4
         (K(2, -2) != a && right && up) ||       // 5
         (K(-2, -2) != a && left && up) ||       // 6
         (K(-2, 2) != a && left && down) ||      // 7
         (K(2, 2) != a && right && down) ||      // 8
         (right2 && up2) || (left2 && up2) ||    // 9, 10
         (left2 && down2) || (right2 && down2);  // 11, 12
}

}  // namespace

void mark_coasts(World& world, const ColourTables& tables) {
  // Terrain colour a -> coast colour b. Every pair naming a tests the same
  // patterns on the same colours, so the last pair naming a decides.
  ColourMap<std::uint32_t> coast_of;
  const std::size_t pairs = tables.coast.size() / 2;
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::uint32_t b = tables.coast[2 * p + 1].colour;
    coast_of.insert(tables.coast[2 * p].colour, b) = b;
  }
  if (coast_of.size() == 0) return;

  // Every probe stays inside the grids: at most two cells away, never beyond
  // x = 6144 or y = 4096.
  const Rect& r = world.rect;
  const int x0 = std::max(r.min_x, 2), x1 = std::min(r.max_x, map_width() - 1);
  const int y0 = std::max(r.min_y, 2), y1 = std::min(r.max_y, map_height() - 1);
  if (x0 >= x1 || y0 >= y1) return;

  // Marking reads World::karte two columns either side of the marked one, so a
  // column is painted once the column two to its right is marked: three columns
  // of coast marks are all the stage keeps.
  constexpr int kKept = 3;
  std::vector<std::int32_t> marks(static_cast<std::size_t>(kKept) *
                                  static_cast<std::size_t>(grid_height()));
  auto marks_of = [&](int x) {
    return marks.data() +
           static_cast<std::size_t>(x % kKept) * static_cast<std::size_t>(grid_height());
  };
  auto paint = [&](int x) {
    std::int32_t* karte = world.karte.column(x);
    const std::int32_t* coast = marks_of(x);
    for (int y = y0; y < y1; ++y)
      if (coast[y] != 0) karte[y] = coast[y];
  };
  for (int x = x0; x < x1; ++x) {
    const std::int32_t* c[5];
    for (int i = 0; i < 5; ++i) c[i] = world.karte.column(x - 2 + i);
    std::int32_t* coast = marks_of(x);
    std::int32_t last = 0;
    const std::uint32_t* last_b = coast_of.find(0);
    for (int y = y0; y < y1; ++y) {
      coast[y] = 0;
      const std::int32_t a = c[2][y];
      if (a != last) {
        last = a;
        last_b = coast_of.find(static_cast<std::uint32_t>(a));
      }
      if (!last_b) continue;
      const std::int32_t* at[5] = {c[0] + y, c[1] + y, c[2] + y, c[3] + y, c[4] + y};
      if (on_coast_band(at, a)) coast[y] = static_cast<std::int32_t>(*last_b);
    }
    if (x - 2 >= x0) paint(x - 2);
  }
  for (int x = std::max(x0, x1 - 2); x < x1; ++x) paint(x);
}

// The stage reads and writes whole columns at once: a trace that records
// compares the colours of its target before and after it.
template <StageTrace Trace>
void mark_coasts(World& world, const ColourTables& tables, Trace& trace) {
  if constexpr (!Trace::kOn) {
    mark_coasts(world, tables);
  } else {
    const Rect t = trace.target();
    const Rect& r = world.rect;
    const int x0 = std::max(t.min_x, r.min_x), x1 = std::min(t.max_x, r.max_x);
    const int y0 = std::max(t.min_y, r.min_y), y1 = std::min(t.max_y, r.max_y);
    std::vector<std::int32_t> before;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) before.push_back(world.karte.at(x, y));
    mark_coasts(world, tables);
    std::size_t i = 0;
    const std::size_t pairs = tables.coast.size() / 2;
    for (int x = x0; x < x1; ++x) {
      for (int y = y0; y < y1; ++y, ++i) {
        const std::int32_t was = before[i], now = world.karte.at(x, y);
        if (was == now) continue;
        // The last pair naming the colour decides, as above.
        std::size_t pair = 0;
        for (std::size_t p = 0; p < pairs; ++p)
          if (tables.coast[2 * p].colour == static_cast<std::uint32_t>(was)) pair = p;
        trace.add({TraceStage::coast_marking,
                   x,
                   y,
                   TraceSource::of(Table::color_coast, 2 * pair + 1),
                   {},
                   "colour " + trace_colour(was) +
                       " on the two-cell band along its area's edge: "
                       "colour " +
                       trace_colour(now) + " (the coast pair's second record)"});
      }
    }
  }
}

template void mark_coasts(World&, const ColourTables&, NoTrace&);
template void mark_coasts(World&, const ColourTables&, CellTrace&);

}  // namespace terravel
