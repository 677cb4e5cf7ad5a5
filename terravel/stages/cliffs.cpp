#include "stages/cliffs.h"

#include <algorithm>
#include <string>

#include "core/random.h"

namespace terravel {

namespace {

// A record match writes one of the record's tiles: all three at equal chance
// when tile_3 is set (a 0 in tile_2 is then written like a tile), tile_1 or
// tile_2 when only tile_2 is set, tile_1 alone otherwise.
std::int32_t choose_tile(const CliffRecord& rec, Random& rng) {
  if (rec.tile_3 != 0) {
    const std::int32_t i = random_between(rng, 0, 2);
    return i == 0 ? rec.tile_1 : i == 1 ? rec.tile_2 : rec.tile_3;
  }
  if (rec.tile_2 != 0) return random_between(rng, 0, 1) == 0 ? rec.tile_1 : rec.tile_2;
  return rec.tile_1;
}

bool contains(const std::vector<std::int32_t>& list, std::int32_t colour) {
  return std::find(list.begin(), list.end(), colour) != list.end();
}

// Walks the records of one group: every value of colours_a that equals the
// first compared neighbour is a match, provided (in groups 0 to 5) that
// colours_b holds the second compared neighbour. Every match writes the tile,
// so the last one wins. `g` and `first_record` (the position of the group's
// first record in the table) are for a trace.
template <typename Trace>
void walk_records(const std::vector<CliffRecord>& records, std::int32_t first,
                  const std::int32_t* second, std::int32_t& tile, Random& rng, Trace& trace, int x,
                  int y, int g, std::size_t first_record) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CliffRecord& rec = records[i];
    if (second && !contains(rec.colours_b, *second)) continue;
    for (const std::int32_t a : rec.colours_a) {
      if (a != first) continue;
      tile = choose_tile(rec, rng);
      if constexpr (Trace::kOn) {
        if (trace.wants(x, y)) {
          std::string what = "group " + std::to_string(g) + ", neighbour " + trace_colour(first);
          if (second) what += " and " + trace_colour(*second);
          what += ": tile " + trace_tile(tile);
          if (rec.tile_3 != 0)
            what += " (drawn from " + trace_tile(rec.tile_1) + ", " + trace_tile(rec.tile_2) +
                    " or " + trace_tile(rec.tile_3) + ")";
          else if (rec.tile_2 != 0)
            what +=
                " (drawn from " + trace_tile(rec.tile_1) + " or " + trace_tile(rec.tile_2) + ")";
          trace.add({TraceStage::cliffs,
                     x,
                     y,
                     TraceSource::of(Table::texture_cliff, first_record + i),
                     {},
                     std::move(what)});
        }
      }
    }
  }
}

}  // namespace

template <typename Trace>
void place_cliff_cell(World& world, Random& rng, const CliffTable& table, int x, int y,
                      Trace& trace) {
  const std::int32_t c = table.cliff_colour;
  const auto k = [&](int dx, int dy) { return world.karte.get(x + dx, y + dy); };
  const std::int32_t left = k(-1, 0), right = k(1, 0), up = k(0, -1), down = k(0, 1);
  const bool l = left == c, r = right == c, u = up == c, d = down == c;

  // Per group: its condition, its fixed tile (none for groups 0, 1 and 4) and
  // the neighbours its records compare; corners compare one diagonal neighbour.
  struct Group {
    bool holds;
    const std::int32_t* fixed;
    std::int32_t first, second;
    bool corner;
  };
  const Group rows[kCliffGroups] = {
      {l && r, nullptr, up, down, false},                  // straight along x
      {u && d, nullptr, left, right, false},               // straight along y
      {d && !u, &table.cliff_tile_1, left, right, false},  // end, the run goes down
      {l && !r, &table.cliff_tile_2, up, down, false},     // end, the run goes left
      {u && !d, nullptr, left, right, false},              // end, the run goes up
      {r && !l, &table.cliff_tile_2, up, down, false},     // end, the run goes right
      {l && u, &table.cliff_tile_3, k(1, 1), 0, true},     // corner, left and up
      {r && u, &table.cliff_tile_2, k(-1, 1), 0, true},    // corner, right and up
      {r && d, &table.cliff_tile_2, k(-1, -1), 0, true},   // corner, right and down
      {l && d, &table.cliff_tile_2, k(1, -1), 0, true},    // corner, left and down
  };

  world.z.set(x, y, 0);
  random_at(rng, DrawStage::cliffs, x, y);
  std::int32_t tile = world.tile.at(x, y);
  if constexpr (Trace::kOn)
    if (trace.wants(x, y))
      trace.add({TraceStage::cliffs,
                 x,
                 y,
                 TraceSource::of(Table::texture_cliff, -1),
                 {},
                 "the cliff colour " + trace_colour(c) + ": altitude 0"});
  std::size_t first_record = 0;
  for (int g = 0; g < kCliffGroups; ++g) {
    const Group& row = rows[g];
    const auto& records = table.groups[static_cast<std::size_t>(g)];
    if (row.holds) {
      if (row.fixed) {
        tile = *row.fixed;
        if constexpr (Trace::kOn)
          if (trace.wants(x, y))
            trace.add(
                {TraceStage::cliffs,
                 x,
                 y,
                 TraceSource::of(Table::texture_cliff, -1),
                 {},
                 "group " + std::to_string(g) + " holds: its fixed tile " + trace_tile(tile)});
      }
      walk_records(records, row.first, row.corner ? nullptr : &row.second, tile, rng, trace, x, y,
                   g, first_record);
    }
    if constexpr (Trace::kOn) first_record += records.size();
  }
  world.tile.at(x, y) = static_cast<std::uint16_t>(tile);
}

template void place_cliff_cell(World&, Random&, const CliffTable&, int, int, NoTrace&);
template void place_cliff_cell(World&, Random&, const CliffTable&, int, int, CellTrace&);

void place_cliff_cell(World& world, const CliffTable& table, int x, int y) {
  NoTrace none;
  place_cliff_cell(world, world.rng, table, x, y, none);
}

}  // namespace terravel
