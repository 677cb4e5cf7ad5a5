#include "stages/mountains.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "core/parallel.h"
#include "core/progress.h"
#include "stages/reach.h"

namespace terravel {

namespace {

constexpr int kRingStep = 2;
constexpr int kReach = kRingStep * (kMountainRings - 1);  // farthest cell a ring test reads: 12
static_assert(kReach == kMountainReach,
              "the incremental compile takes the rings' reach from reach.h");
constexpr std::int32_t kAltitudeCap = 127;
constexpr std::int32_t kCapLow = 120, kCapHigh = 125;
constexpr std::int32_t kTopAltitude = 115;  // an altitude above this takes the top colour
constexpr int kTopDepth = 8;                // so does a ring farther out than this

// The stage's marks, one per cell of the working rectangle plus a border of
// kReach unmarked cells on every side, so that the ring tests need no bounds
// checks: cells outside the rectangle are never marked. A mark is 0 (not a
// mountain cell), kMountain (a mountain cell not chosen for a top colour) or the
// position p, from 1, of the record whose top colour the cell takes. The
// element is wide enough for every position of the table, so no record is
// mistaken for "not chosen" or lost to an overflow.
template <typename Mark>
class MarkBuffer {
 public:
  static constexpr Mark kMountain = std::numeric_limits<Mark>::max();

  explicit MarkBuffer(const Rect& r)
      : min_x_(r.min_x),
        height_(static_cast<std::size_t>(r.max_y - r.min_y) + 2 * kReach),
        marks_(static_cast<std::size_t>(r.max_x - r.min_x + 2 * kReach) * height_) {}

  // The marks of column x, indexed by y - MinY (from -12 to MaxY - MinY + 11).
  Mark* column(int x) {
    return marks_.data() + static_cast<std::size_t>(x - min_x_ + kReach) * height_ + kReach;
  }
  std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(height_); }

 private:
  int min_x_;
  std::size_t height_;
  ZeroedArray<Mark> marks_;
};

// The deepest ring whose eight cells, along the eight rays at distance k = 2r,
// are all marked. Ring 0 is the cell itself, which is marked.
template <typename Mark>
int deepest_ring(const Mark* centre, std::ptrdiff_t stride) {
  int ring = 0;
  for (int k = kRingStep; k <= kReach; k += kRingStep, ++ring) {
    const std::ptrdiff_t dx = stride * k;
    const Mark* left = centre - dx;
    const Mark* right = centre + dx;
    if (!centre[-k] || !right[-k] || !right[0] || !right[k] || !centre[k] || !left[k] || !left[0] ||
        !left[-k])
      break;
  }
  return ring;
}

// What pass 2 and 3 share: the table, its index and texture groups, the marks.
template <typename Mark>
struct Passes {
  World& world;
  const MountainTable& table;
  const MountainIndex& index;
  MarkBuffer<Mark>& marks;
  const TextureGroups& groups;
  std::vector<const TextureGroup*> group, top_group;  // of every record, found once
  // Per column of the rectangle, the rows (from MinY) between its first and
  // its last marked cell, past the last; empty for a column without one.
  std::vector<std::pair<int, int>> rows;
};

// The words of a record's work on one cell: the deepest ring it reached, the
// tile and the altitude of that ring.
template <typename Mark>
TraceEvent mountain_event(const Passes<Mark>& p, std::uint32_t i, int x, int y, int depth,
                          std::int32_t tile, std::int32_t drawn, std::int32_t altitude, bool top) {
  const MountainRecord& rec = p.table[i];
  const auto d = static_cast<std::size_t>(depth);
  TraceEvent e{
      TraceStage::mountains, x, y, TraceSource::of(Table::color_mntn, std::size_t{i}), {}, {}};
  e.what = "colour " + trace_colour(rec.colour) + ", ring " + std::to_string(depth) +
           " (the deepest whose cells are all of a mountain colour): tile " + trace_tile(tile);
  if (const TextureGroup* g = p.group[i]) {
    e.group =
        TraceSource::of(Table::texture_area, static_cast<std::size_t>(g - p.groups.groups.data()));
    e.what += " of group " + std::to_string(rec.group);
  }
  e.what += ", altitude " + trace_drawn(drawn, rec.ring_min[d], rec.ring_max[d]);
  if (drawn != altitude)
    e.what += ", above " + std::to_string(kAltitudeCap) + " so " +
              trace_drawn(altitude, kCapLow, kCapHigh);
  if (top) e.what += "; chosen for the top colour " + trace_colour(rec.top_colour);
  return e;
}

// Pass 2 over columns from .. to - 1: every record of the cell's colour, in file
// order, gives the cell a tile and an altitude from the deepest ring it reaches,
// drawing for ring 0 first and then once for every ring of the walk, and may
// choose the cell for its top colour. A later record overrides tile and
// altitude. The marks only ever change from one non-zero value to another here,
// so every record of a cell reaches the same ring, and the columns may be
// worked on in any order.
template <typename Mark, typename Trace>
void raise_columns(Passes<Mark>& p, int from, int to, Random& rng, Trace& trace) {
  World& world = p.world;
  const Rect& r = world.rect;
  MountainLookup lookup(p.index);
  ProgressCount progress(stage_timing(TraceStage::mountains), to - from);  // pass 2 is the long one
  // Column pointers start at y = MinY and are indexed by j = y - MinY.
  for (int x = from; x < to; ++x, progress.step()) {
    const std::int32_t* karte = world.karte.column(x) + r.min_y;
    std::uint16_t* tile = world.tile.column(x) + r.min_y;
    const AltitudeGrid::Index z = AltitudeGrid::index(x, r.min_y);
    Mark* mark = p.marks.column(x);
    const auto [first, last] = p.rows[static_cast<std::size_t>(x - r.min_x)];
    for (int j = first; j < last; ++j) {
      if (!mark[j]) continue;
      const int depth = deepest_ring(mark + j, p.marks.stride());
      random_at(rng, DrawStage::mountains, x, r.min_y + j);
      for (const std::uint32_t i : lookup.find(static_cast<std::uint32_t>(karte[j]))) {
        const MountainRecord& rec = p.table[i];
        tile[j] = static_cast<std::uint16_t>(pick_tile(p.group[i], rng));
        world.z.store(z + static_cast<std::size_t>(j),
                      random_between(rng, rec.ring_min[0], rec.ring_max[0]));
        std::int32_t drawn = 0;
        for (int ring = 0; ring <= depth; ++ring) {
          std::int32_t altitude = random_between(rng, rec.ring_min[static_cast<std::size_t>(ring)],
                                                 rec.ring_max[static_cast<std::size_t>(ring)]);
          drawn = altitude;
          if (altitude > kAltitudeCap) altitude = random_between(rng, kCapLow, kCapHigh);
          world.z.store(z + static_cast<std::size_t>(j), altitude);
          if (rec.top_colour != 0 && (altitude > kTopAltitude || ring * kRingStep > kTopDepth))
            mark[j] = static_cast<Mark>(i + 1);
        }
        if constexpr (Trace::kOn)
          if (trace.wants(x, r.min_y + j))
            trace.add(mountain_event(p, i, x, r.min_y + j, depth, tile[j], drawn,
                                     world.z.load(z + static_cast<std::size_t>(j)),
                                     mark[j] == static_cast<Mark>(i + 1)));
      }
    }
  }
}

// Pass 3 over columns from .. to - 1: chosen cells take their record's top
// colour and a tile of its top group.
template <typename Mark, typename Trace>
void top_columns(Passes<Mark>& p, int from, int to, Random& rng, Trace& trace) {
  World& world = p.world;
  const Rect& r = world.rect;
  for (int x = from; x < to; ++x) {
    std::int32_t* karte = world.karte.column(x) + r.min_y;
    std::uint16_t* tile = world.tile.column(x) + r.min_y;
    const Mark* mark = p.marks.column(x);
    const auto [first, last] = p.rows[static_cast<std::size_t>(x - r.min_x)];
    for (int j = first; j < last; ++j) {
      const Mark m = mark[j];
      if (m == 0 || m == MarkBuffer<Mark>::kMountain) continue;
      karte[j] = static_cast<std::int32_t>(p.table[m - 1].top_colour);
      random_at(rng, DrawStage::mountain_tops, x, r.min_y + j);
      tile[j] = static_cast<std::uint16_t>(pick_tile(p.top_group[m - 1], rng));
      if constexpr (Trace::kOn) {
        if (trace.wants(x, r.min_y + j)) {
          const MountainRecord& rec = p.table[m - 1];
          TraceEvent e{
              TraceStage::mountain_tops,
              x,
              r.min_y + j,
              TraceSource::of(Table::color_mntn, static_cast<std::size_t>(m - 1)),
              {},
              "top colour " + trace_colour(rec.top_colour) + ": tile " + trace_tile(tile[j])};
          if (const TextureGroup* g = p.top_group[m - 1]) {
            e.group = TraceSource::of(Table::texture_area,
                                      static_cast<std::size_t>(g - p.groups.groups.data()));
            e.what += " of top group " + std::to_string(rec.top_group);
          }
          trace.add(std::move(e));
        }
      }
    }
  }
}

// Whether every altitude pass 2 can store fits the altitude grid as it is, so
// that no store widens it (which two threads must not do at once).
bool altitudes_fit(const World& world, const MountainTable& table) {
  if (world.z.wide()) return true;
  auto fits = [](std::int32_t v) { return v == static_cast<std::int16_t>(v); };
  for (const MountainRecord& rec : table)
    for (std::size_t k = 0; k < kMountainRings; ++k)
      // Bounds the wrong way round give values beyond the second bound.
      if (!fits(rec.ring_min[k]) || !fits(rec.ring_max[k]) ||
          (rec.ring_min[k] > rec.ring_max[k] &&
           random_between_draws(rec.ring_min[k], rec.ring_max[k]) != 0))
        return false;
  return true;
}

template <typename Mark, typename Trace>
void run_passes(World& world, const MountainTable& table, const TextureGroups& groups,
                Trace& trace) {
  const Rect& r = world.rect;
  const int height = r.max_y - r.min_y;
  const MountainIndex index(table);
  MarkBuffer<Mark> marks(r);
  Passes<Mark> p{world, table, index, marks, groups, {}, {}, {}};
  p.rows.resize(static_cast<std::size_t>(r.max_x - r.min_x));
  for (const MountainRecord& rec : table) {
    p.group.push_back(find_group(groups, rec.group));
    p.top_group.push_back(find_group(groups, rec.top_group));
  }

  // Pass 1: mark every cell of a mountain colour, a run of one colour at a
  // time; it draws nothing and each column writes its own marks, so two
  // threads may share the columns in either draw mode.
  const auto mark_columns = [&](int from, int to) {
    MountainLookup lookup(index);
    for (int x = from; x < to; ++x) {
      const std::int32_t* karte = world.karte.column(x) + r.min_y;
      Mark* mark = marks.column(x);
      int first = height, last = 0;
      for (int j = 0; j < height;) {
        const std::int32_t colour = karte[j];
        int end = j + 1;
        while (end < height && karte[end] == colour) ++end;
        if (!lookup.find(static_cast<std::uint32_t>(colour)).empty()) {
          std::fill(mark + j, mark + end, MarkBuffer<Mark>::kMountain);
          first = std::min(first, j);
          last = end;
        }
        j = end;
      }
      p.rows[static_cast<std::size_t>(x - r.min_x)] =
          first < last ? std::pair{first, last} : std::pair{0, 0};
    }
  };
  constexpr int kSplitFrom = 64;  // columns; fewer are not worth a thread
  const int xm = r.min_x + (r.max_x - r.min_x) / 2;
  if (!second_thread_allowed() || xm - r.min_x < kSplitFrom)
    mark_columns(r.min_x, r.max_x);
  else
    run_beside([&] { mark_columns(r.min_x, xm); }, [&] { mark_columns(xm, r.max_x); });

  // Local draws split the columns of passes 2 and 3 across two threads; the
  // ring tests of pass 2 read marks kReach columns either side.
  // A trace takes the columns in order, on one thread.
  const bool split = !Trace::kOn && altitudes_fit(world, table);
  const auto pass = [&](int band, const std::function<void(int, int, Random&)>& columns) {
    if (split)
      split_columns(r.min_x, r.max_x, band, world.rng, columns);
    else
      columns(r.min_x, r.max_x, world.rng);
  };
  pass(kReach, [&](int from, int to, Random& rng) { raise_columns(p, from, to, rng, trace); });
  pass(0, [&](int from, int to, Random& rng) { top_columns(p, from, to, rng, trace); });
}

}  // namespace

template <StageTrace Trace>
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups,
                     Trace& trace) {
  const Rect& r = world.rect;
  if (table.empty() || r.max_x <= r.min_x || r.max_y <= r.min_y) return;
  // The narrowest mark that holds every position and the "not chosen" mark.
  if (table.size() < std::numeric_limits<std::uint8_t>::max())
    run_passes<std::uint8_t>(world, table, groups, trace);
  else if (table.size() < std::numeric_limits<std::uint16_t>::max())
    run_passes<std::uint16_t>(world, table, groups, trace);
  else
    run_passes<std::uint32_t>(world, table, groups, trace);
}

// The stage keeps its marks apart from World::mark, which it leaves as colour
// conversion left it: 0 inside the working rectangle.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups) {
  NoTrace none;
  raise_mountains(world, table, groups, none);
}

template void raise_mountains(World&, const MountainTable&, const TextureGroups&, NoTrace&);
template void raise_mountains(World&, const MountainTable&, const TextureGroups&, CellTrace&);

}  // namespace terravel
