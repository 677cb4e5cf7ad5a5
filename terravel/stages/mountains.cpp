#include "stages/mountains.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/progress.h"

namespace terravel {

namespace {

constexpr int kRingStep = 2;
constexpr int kReach = kRingStep * (kMountainRings - 1);  // farthest cell a ring test reads: 12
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

template <typename Mark>
void run_passes(World& world, const MountainTable& table, const TextureGroups& groups) {
  const Rect& r = world.rect;
  const int height = r.max_y - r.min_y;
  const MountainIndex index(table);
  MountainLookup lookup(index);
  MarkBuffer<Mark> marks(r);
  Random& rng = world.rng;
  // The texture groups of every record, found once.
  std::vector<const TextureGroup*> group(table.size()), top_group(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    group[i] = find_group(groups, table[i].group);
    top_group[i] = find_group(groups, table[i].top_group);
  }
  // Column pointers below start at y = MinY and are indexed by j = y - MinY.

  // Pass 1: mark every cell of a mountain colour.
  for (int x = r.min_x; x < r.max_x; ++x) {
    const std::int32_t* karte = world.karte.column(x) + r.min_y;
    Mark* mark = marks.column(x);
    for (int j = 0; j < height; ++j) {
      if (!lookup.find(static_cast<std::uint32_t>(karte[j])).empty())
        mark[j] = MarkBuffer<Mark>::kMountain;
    }
  }

  ProgressCount progress("mountains", r.max_x - r.min_x);  // pass 2 is the long one
  // Pass 2: every record of the cell's colour, in file order, gives the cell a
  // tile and an altitude from the deepest ring it reaches, drawing for ring 0
  // first and then once for every ring of the walk, and may choose the cell for
  // its top colour. A later record overrides tile and altitude. The marks only
  // ever change from one non-zero value to another here, so every record of a
  // cell reaches the same ring.
  for (int x = r.min_x; x < r.max_x; ++x, progress.step()) {
    const std::int32_t* karte = world.karte.column(x) + r.min_y;
    std::uint16_t* tile = world.tile.column(x) + r.min_y;
    const AltitudeGrid::Index z = AltitudeGrid::index(x, r.min_y);
    Mark* mark = marks.column(x);
    for (int j = 0; j < height; ++j) {
      if (!mark[j]) continue;
      const int depth = deepest_ring(mark + j, marks.stride());
      random_at(rng, DrawStage::mountains, x, r.min_y + j);
      for (const std::uint32_t i : lookup.find(static_cast<std::uint32_t>(karte[j]))) {
        const MountainRecord& rec = table[i];
        tile[j] = static_cast<std::uint16_t>(pick_tile(group[i], rng));
        world.z.store(z + static_cast<std::size_t>(j),
                      random_between(rng, rec.ring_min[0], rec.ring_max[0]));
        for (int ring = 0; ring <= depth; ++ring) {
          std::int32_t altitude = random_between(rng, rec.ring_min[static_cast<std::size_t>(ring)],
                                                 rec.ring_max[static_cast<std::size_t>(ring)]);
          if (altitude > kAltitudeCap) altitude = random_between(rng, kCapLow, kCapHigh);
          world.z.store(z + static_cast<std::size_t>(j), altitude);
          if (rec.top_colour != 0 && (altitude > kTopAltitude || ring * kRingStep > kTopDepth))
            mark[j] = static_cast<Mark>(i + 1);
        }
      }
    }
  }

  // Pass 3: chosen cells take their record's top colour and a tile of its top
  // group.
  for (int x = r.min_x; x < r.max_x; ++x) {
    std::int32_t* karte = world.karte.column(x) + r.min_y;
    std::uint16_t* tile = world.tile.column(x) + r.min_y;
    const Mark* mark = marks.column(x);
    for (int j = 0; j < height; ++j) {
      const Mark m = mark[j];
      if (m == 0 || m == MarkBuffer<Mark>::kMountain) continue;
      karte[j] = static_cast<std::int32_t>(table[m - 1].top_colour);
      random_at(rng, DrawStage::mountain_tops, x, r.min_y + j);
      tile[j] = static_cast<std::uint16_t>(pick_tile(top_group[m - 1], rng));
    }
  }
}

}  // namespace

// The stage keeps its marks apart from World::mark, which it leaves as colour
// conversion left it: 0 inside the working rectangle.
void raise_mountains(World& world, const MountainTable& table, const TextureGroups& groups) {
  const Rect& r = world.rect;
  if (table.empty() || r.max_x <= r.min_x || r.max_y <= r.min_y) return;
  // The narrowest mark that holds every position and the "not chosen" mark.
  if (table.size() < std::numeric_limits<std::uint8_t>::max())
    run_passes<std::uint8_t>(world, table, groups);
  else if (table.size() < std::numeric_limits<std::uint16_t>::max())
    run_passes<std::uint16_t>(world, table, groups);
  else
    run_passes<std::uint32_t>(world, table, groups);
}

}  // namespace terravel
