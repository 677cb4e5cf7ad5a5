#include "stages/altitude_merge.h"

#include <cstdint>
#include <vector>

namespace terravel {

namespace {
constexpr std::int32_t kAltitudeCap = 127;
constexpr std::int32_t kCapLow = 120, kCapHigh = 125;

}  // namespace

template <StageTrace Trace>
void merge_altitude(World& world, const MountainTable& table, Trace& trace) {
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
      const auto records = lookup.find(static_cast<std::uint32_t>(karte[y]));
      const bool exempt = !records.empty() && table[records.front()].ignore_mapz != 0;
      std::int32_t altitude = world.z.load(z + static_cast<std::size_t>(y));
      if (!exempt)
        altitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(altitude) +
                                             static_cast<std::uint32_t>(offset));
      const std::int32_t sum = altitude;
      if (altitude > kAltitudeCap) {
        random_at(world.rng, DrawStage::altitude_merge, x, y);
        altitude = random_between(world.rng, kCapLow, kCapHigh);
      }
      world.z.store(z + static_cast<std::size_t>(y), altitude);
      if constexpr (Trace::kOn) {
        if (trace.wants(x, y)) {
          TraceEvent e{TraceStage::altitude_merge, x, y, {TraceSource::Kind::mapz}, {}, {}};
          if (exempt) {
            e.source = TraceSource::of(Table::color_mntn, std::size_t{records.front()});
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
