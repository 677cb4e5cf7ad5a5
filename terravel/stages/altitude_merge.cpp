#include "stages/altitude_merge.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/parallel.h"

namespace terravel {

namespace {
constexpr std::int32_t kAltitudeCap = 127;
constexpr std::int32_t kCapLow = 120, kCapHigh = 125;

// A cell whose new altitude is left for later: one that draws (its sum
// `value` is above the cap) or one whose altitude does not fit the grid as it
// is (storing it widens the grid, which one thread must do alone).
struct Deferred {
  std::int32_t x, y, value;
};

// A cell's altitude with its mapz offset added, unless the first mountain
// record of its colour ignores mapz; `exempt_by` is then that record.
struct Offset {
  std::int32_t altitude;
  std::optional<std::size_t> exempt_by;
};
Offset with_offset(const MountainTable& table, MountainLookup& lookup, std::int32_t colour,
                   std::int32_t altitude, std::int32_t offset) {
  const auto records = lookup.find(static_cast<std::uint32_t>(colour));
  if (!records.empty() && table[records.front()].ignore_mapz != 0)
    return {altitude, std::size_t{records.front()}};
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(altitude) +
                                    static_cast<std::uint32_t>(offset)),
          std::nullopt};
}

// The merge of columns x0 .. x1 - 1 without its draws: every altitude that
// needs none and fits the grid is stored, the rest is listed in `later` in
// cell order.
void merge_columns(World& world, const MountainIndex& index, const MountainTable& table, int x0,
                   int x1, std::vector<Deferred>& later) {
  const Rect& r = world.rect;
  MountainLookup lookup(index);
  const bool wide = world.z.wide();
  for (int x = x0; x < x1; ++x) {
    const std::int8_t* mapz = world.mapz.column(x);
    const std::int32_t* karte = world.karte.column(x);
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    for (int y = r.min_y; y < r.max_y; ++y) {
      const std::int32_t offset = mapz[y];
      if (offset == 0) continue;
      const std::int32_t altitude =
          with_offset(table, lookup, karte[y], world.z.load(z + static_cast<std::size_t>(y)),
                      offset)
              .altitude;
      if (altitude > kAltitudeCap || (!wide && altitude != static_cast<std::int16_t>(altitude)))
        later.push_back({x, y, altitude});
      else
        world.z.store(z + static_cast<std::size_t>(y), altitude);
    }
  }
}

// The listed cells, in order: a cell above the cap draws its altitude.
void store_deferred(World& world, const std::vector<Deferred>& later) {
  for (const Deferred& d : later) {
    std::int32_t altitude = d.value;
    if (altitude > kAltitudeCap) {
      random_at(world.rng, DrawStage::altitude_merge, d.x, d.y);
      altitude = random_between(world.rng, kCapLow, kCapHigh);
    }
    world.z.set(d.x, d.y, altitude);
  }
}

}  // namespace

template <StageTrace Trace>
void merge_altitude(World& world, const MountainTable& table, Trace& trace) {
  // Without a trace, two threads take half the columns each and leave the
  // draws, few, for one thread to take in cell order afterwards.
  if constexpr (!Trace::kOn) {
    const Rect& r = world.rect;
    constexpr int kSplitFrom = 64;  // columns a side; fewer are not worth a thread
    const int m = r.min_x + (r.max_x - r.min_x) / 2;
    if (second_thread_allowed() && m - r.min_x >= kSplitFrom) {
      const MountainIndex index(table);
      std::vector<Deferred> left, right;
      run_beside([&] { merge_columns(world, index, table, r.min_x, m, left); },
                 [&] { merge_columns(world, index, table, m, r.max_x, right); });
      store_deferred(world, left);
      store_deferred(world, right);
      return;
    }
  }

  const Rect& r = world.rect;
  const MountainIndex index(table);
  MountainLookup lookup(index);
  for (int x = r.min_x; x < r.max_x; ++x) {
    const std::int8_t* mapz = world.mapz.column(x);
    const std::int32_t* karte = world.karte.column(x);
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    for (int y = r.min_y; y < r.max_y; ++y) {
      const std::int32_t offset = mapz[y];
      if (offset == 0) continue;
      // Only the first record of the cell's colour decides the exemption.
      const Offset merged = with_offset(table, lookup, karte[y],
                                        world.z.load(z + static_cast<std::size_t>(y)), offset);
      std::int32_t altitude = merged.altitude;
      const std::int32_t sum = altitude;
      if (altitude > kAltitudeCap) {
        random_at(world.rng, DrawStage::altitude_merge, x, y);
        altitude = random_between(world.rng, kCapLow, kCapHigh);
      }
      world.z.store(z + static_cast<std::size_t>(y), altitude);
      if constexpr (Trace::kOn) {
        if (trace.wants(x, y)) {
          TraceEvent e{TraceStage::altitude_merge, x, y, {TraceSource::Kind::mapz}, {}, {}};
          if (merged.exempt_by) {
            e.source = TraceSource::of(Table::color_mntn, *merged.exempt_by);
            e.what = "colour " + trace_colour(karte[y]) + " ignores mapz (its offset " +
                     std::to_string(offset) + ")";
          } else {
            e.what =
                "mapz offset " + std::to_string(offset) + " added: altitude " + std::to_string(sum);
          }
          if (sum != altitude)
            e.what += ", above " + std::to_string(kAltitudeCap) + " so " +
                      trace_drawn(altitude, kCapLow, kCapHigh);
          trace.add(std::move(e));
        }
      } else {
        (void)sum;
      }
    }
  }
}

void merge_altitude(World& world, const MountainTable& table) {
  NoTrace none;
  merge_altitude(world, table, none);
}

template void merge_altitude(World&, const MountainTable&, NoTrace&);
template void merge_altitude(World&, const MountainTable&, CellTrace&);

}  // namespace terravel
