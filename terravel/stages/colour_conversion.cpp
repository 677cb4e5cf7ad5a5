#include "stages/colour_conversion.h"

#include <algorithm>
#include <cstdint>

#include "core/parallel.h"
#include "core/progress.h"

namespace terravel {

namespace {

constexpr std::int32_t kDefaultTile = 0x00A8;
constexpr std::int32_t kDefaultZ = -5;

// The first record of a colour in one table, with its texture group resolved,
// and where both stand in their tables (for a trace).
struct Match {
  const ColorRule* rule = nullptr;
  const TextureGroup* group = nullptr;
  std::int32_t record = -1, group_record = -1;
};

// A record's tile and altitude with local draws, worked out once: the tile is
// `tiles[between(tile) - 1]`, or `fixed_tile` (after one unused draw when
// `discard`); the altitude is between(z).
struct LocalMatch {
  bool present = false;
  bool discard = false;
  const std::int32_t* tiles = nullptr;
  std::int32_t fixed_tile = 0;
  LocalBetween tile, z;
};

// What a colour takes from both tables: the area record is applied first, then
// the coast record. `draws` is what the two take from the generator.
struct ColourEntry {
  Match area;
  Match coast;
  int draws = 0;
  LocalMatch local_area, local_coast;
  // A colour whose records draw nothing gives every cell the same tile and
  // altitude, worked out once.
  bool fixed = false;
  std::int32_t fixed_tile = 0, fixed_z = 0;
};

// pick_tile and random_between of a record, as local draws take them.
LocalMatch local_match(const Match& m) {
  LocalMatch l;
  if (!m.rule) return l;
  l.present = true;
  l.z = local_between(m.rule->min_z, m.rule->max_z);
  const TextureGroup* g = m.group;
  if (!g || (!g->negative_count && g->count <= 0)) return l;
  if (g->negative_count) {
    l.discard = true;
    return l;
  }
  l.tiles = g->tiles.data();
  l.tile = local_between(1, std::min(g->count, kMaxGroupTiles));
  return l;
}

int draws_of(const Match& m) {
  return pick_tile_draws(m.group) + random_between_draws(m.rule->min_z, m.rule->max_z);
}

inline void apply(const Match& m, std::int32_t& tile, std::int32_t& z, Random& rng) {
  if (!m.rule) return;
  tile = pick_tile(m.group, rng);
  z = random_between(rng, m.rule->min_z, m.rule->max_z);
}

// The tile and altitude of a colour whose records take no draw.
void fix_entry(ColourEntry& e) {
  e.fixed = false;
  if (e.draws != 0) return;
  Random none;
  e.fixed_tile = kDefaultTile, e.fixed_z = kDefaultZ;
  apply(e.area, e.fixed_tile, e.fixed_z, none);
  apply(e.coast, e.fixed_tile, e.fixed_z, none);
  e.fixed = none.draws == 0;
}

void add_firsts(ColourMap<ColourEntry>& map, const std::vector<ColorRule>& list,
                Match ColourEntry::*which, const TextureGroups& groups) {
  for (const ColorRule& rule : list) {
    ColourEntry& e = map.insert(rule.colour, ColourEntry{});
    if ((e.*which).rule) continue;
    const TextureGroup* group = find_group(groups, rule.group);
    e.*which = Match{&rule, group, static_cast<std::int32_t>(&rule - list.data()),
                     group ? static_cast<std::int32_t>(group - groups.groups.data()) : -1};
    e.draws += draws_of(e.*which);
    e.local_area = local_match(e.area);
    e.local_coast = local_match(e.coast);
    fix_entry(e);
  }
}

// apply() for local draws from the cell's key; `counter` counts its draws.
inline void apply_local(const LocalMatch& m, std::int32_t& tile, std::int32_t& z, std::uint64_t key,
                        std::uint64_t& counter) {
  if (!m.present) return;
  if (m.tiles)
    tile = m.tiles[local_between_of(m.tile, key, counter) - 1];
  else
    tile = m.fixed_tile, counter += m.discard ? 1 : 0;
  z = local_between_of(m.z, key, counter);
}

// The words of a record's tile and altitude.
TraceEvent conversion_event(const Match& m, Table table, int x, int y, std::int32_t tile,
                            std::int32_t z) {
  TraceEvent e{TraceStage::conversion, x, y, TraceSource::of(table, m.record), {}, {}};
  e.what = "colour " + trace_colour(m.rule->colour) + ": tile " + trace_tile(tile);
  if (m.group) {
    e.group = TraceSource::of(Table::texture_area, m.group_record);
    e.what += " of group " + std::to_string(m.rule->group) +
              (pick_tile_draws(m.group) != 0
                   ? " (drawn from its " + std::to_string(m.group->count) + " tiles)"
                   : "");
  } else {
    e.what += " (no texture group " + std::to_string(m.rule->group) + ")";
  }
  e.what += ", altitude " + trace_drawn(z, m.rule->min_z, m.rule->max_z);
  return e;
}

struct Columns {
  int x0, x1, y0, y1;
};

// Calls cell(y, entry) for rows y0 .. y1 - 1 of column x with the entry of the
// cell's colour (null for a colour no table names). Runs of one colour are
// long, so the entry of the last colour is kept.
template <typename Cell>
void for_each_entry(const World& world, const ColourMap<ColourEntry>& entries, int x,
                    const Columns& c, Cell&& cell) {
  const std::int32_t* karte = world.karte.column(x);
  std::int32_t last = 0;
  const ColourEntry* e = entries.find(0);
  for (int y = c.y0; y < c.y1; ++y) {
    if (karte[y] != last) {
      last = karte[y];
      e = entries.find(static_cast<std::uint32_t>(last));
    }
    cell(y, e);
  }
}

// convert_columns with local draws and no trace: each cell's key from its
// column's part, the draws straight from it, the same values random_at and
// apply() give. The column goes by runs of one colour, and the keys of a run
// are made a batch at a time ahead of their draws, which keeps the hashing of
// neighbouring cells side by side in the processor.
void convert_columns_local(World& world, const ColourMap<ColourEntry>& entries, const Columns& c,
                           Random& rng, ProgressCount* progress) {
  constexpr int kBatch = 64;
  const std::uint64_t seed_key = rng.seed_key;
  std::uint64_t draws = 0;
  std::uint64_t keys[kBatch];
  for (int x = c.x0; x < c.x1; ++x) {
    const std::int32_t* karte = world.karte.column(x);
    std::uint16_t* tile = world.tile.column(x);
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    const std::uint64_t column = local_column_part(DrawStage::conversion, x);
    for (int y = c.y0; y < c.y1;) {
      const std::int32_t colour = karte[y];
      int end = y + 1;
      while (end < c.y1 && karte[end] == colour) ++end;
      const ColourEntry* e = entries.find(static_cast<std::uint32_t>(colour));
      if (!e || e->fixed) {
        const std::int32_t t = e ? e->fixed_tile : kDefaultTile, h = e ? e->fixed_z : kDefaultZ;
        for (; y < end; ++y) {
          tile[y] = static_cast<std::uint16_t>(t);
          world.z.store(z + static_cast<std::size_t>(y), h);
        }
        continue;
      }
      draws += static_cast<std::uint64_t>(e->draws) * static_cast<std::uint64_t>(end - y);
      for (; y < end;) {
        const int n = std::min(kBatch, end - y);
        for (int i = 0; i < n; ++i) keys[i] = local_cell_key(seed_key, column, y + i);
        for (int i = 0; i < n; ++i, ++y) {
          std::int32_t t = kDefaultTile, h = kDefaultZ;
          std::uint64_t counter = 0;
          apply_local(e->local_area, t, h, keys[i], counter);
          apply_local(e->local_coast, t, h, keys[i], counter);
          tile[y] = static_cast<std::uint16_t>(t);
          world.z.store(z + static_cast<std::size_t>(y), h);
        }
      }
    }
    world.mark.clear(x, c.y0, c.y1);
    if (progress) progress->step();
  }
  rng.draws += draws;
}

// Converts the cells of columns x0 .. x1 - 1, rows y0 .. y1 - 1, in cell order.
template <typename Trace>
void convert_columns(World& world, const ColourMap<ColourEntry>& entries, const Columns& c,
                     Random& rng, ProgressCount* progress, Trace& trace) {
  if constexpr (!Trace::kOn)
    if (rng.mode == DrawMode::local) return convert_columns_local(world, entries, c, rng, progress);
  for (int x = c.x0; x < c.x1; ++x) {
    std::uint16_t* tile = world.tile.column(x);
    const AltitudeGrid::Index z = AltitudeGrid::index(x, 0);
    for_each_entry(world, entries, x, c, [&](int y, const ColourEntry* e) {
      std::int32_t t = kDefaultTile, h = kDefaultZ;
      if (!Trace::kOn && e && e->fixed) {
        t = e->fixed_tile, h = e->fixed_z;
      } else if (e) {
        random_at(rng, DrawStage::conversion, x, y);
        apply(e->area, t, h, rng);
        if constexpr (Trace::kOn)
          if (e->area.rule && trace.wants(x, y))
            trace.add(conversion_event(e->area, Table::color_area, x, y, t, h));
        apply(e->coast, t, h, rng);
        if constexpr (Trace::kOn)
          if (e->coast.rule && trace.wants(x, y))
            trace.add(conversion_event(e->coast, Table::color_coast, x, y, t, h));
      } else if constexpr (Trace::kOn) {
        if (trace.wants(x, y))
          trace.add({TraceStage::conversion,
                     x,
                     y,
                     {},
                     {},
                     "colour " + trace_colour(world.karte.at(x, y)) +
                         " is in neither colour table: tile " + trace_tile(kDefaultTile) +
                         ", altitude " + std::to_string(kDefaultZ)});
      }
      tile[y] = static_cast<std::uint16_t>(t);
      world.z.store(z + static_cast<std::size_t>(y), h);
    });
    world.mark.clear(x, c.y0, c.y1);
    if (progress) progress->step();
  }
}

// The draws convert_columns takes for these cells.
std::uint64_t count_draws(const World& world, const ColourMap<ColourEntry>& entries,
                          const Columns& c) {
  std::uint64_t n = 0;
  for (int x = c.x0; x < c.x1; ++x)
    for_each_entry(world, entries, x, c, [&](int, const ColourEntry* e) {
      if (e) n += static_cast<std::uint64_t>(e->draws);
    });
  return n;
}

// Whether every altitude the tables can give fits the grid as it is, so that
// no store has to widen it.
bool altitudes_fit(const World& world, const ColourTables& tables) {
  if (world.z.wide()) return true;
  auto fits = [](std::int32_t v) { return v == static_cast<std::int16_t>(v); };
  for (const auto* list : {&tables.area, &tables.coast})
    for (const ColorRule& rule : *list)
      // Bounds the wrong way round give values beyond the second bound, unless
      // they take no draw.
      if (!fits(rule.min_z) || !fits(rule.max_z) ||
          (rule.min_z > rule.max_z && random_between_draws(rule.min_z, rule.max_z) != 0))
        return false;
  return true;
}

}  // namespace

template <StageTrace Trace>
void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups,
                     Trace& trace) {
  ColourMap<ColourEntry> entries;
  add_firsts(entries, tables.area, &ColourEntry::area, groups);
  add_firsts(entries, tables.coast, &ColourEntry::coast, groups);

  const Rect& r = world.rect;
  const int x0 = std::max(r.min_x, 0), x1 = std::min(r.max_x, grid_width());
  const int y0 = std::max(r.min_y, 0), y1 = std::min(r.max_y, grid_height());
  if (x0 >= x1 || y0 >= y1) return;
  constexpr int kSplitFrom = 64;  // columns; fewer are not worth a thread
  // A trace takes the columns in order, on one thread.
  if (Trace::kOn || !second_thread_allowed() || x1 - x0 < kSplitFrom ||
      !altitudes_fit(world, tables)) {
    ProgressCount progress(stage_timing(TraceStage::conversion), x1 - x0);
    convert_columns(world, entries, {x0, x1, y0, y1}, world.rng, &progress, trace);
    return;
  }

  if (world.rng.mode == DrawMode::local) {
    // Local draws need no order: each part draws from its own copy.
    const int xm = x0 + (x1 - x0) / 2;
    Random second_rng = world.rng;
    const std::uint64_t before = world.rng.draws;
    run_beside(
        [&] {
          ProgressCount progress(stage_timing(TraceStage::conversion), xm - x0);
          convert_columns(world, entries, {x0, xm, y0, y1}, world.rng, &progress, trace);
        },
        [&] {
          convert_columns(world, entries, {xm, x1, y0, y1}, second_rng, nullptr, trace);
        });
    world.rng.draws += second_rng.draws - before;
    return;
  }
  // Two parts of the columns side by side: the second starts from the
  // generator as the first leaves it, found by counting the first part's draws
  // (counting is cheaper than converting, so the first part is the larger).
  const int xm = x0 + (x1 - x0) * 4 / 7;
  const Columns first{x0, xm, y0, y1}, second{xm, x1, y0, y1};
  Random second_start = world.rng, second_rng;
  run_beside(
      [&] {
        ProgressCount progress(stage_timing(TraceStage::conversion), xm - x0);
        convert_columns(world, entries, first, world.rng, &progress, trace);
      },
      [&] {
        random_skip(second_start, count_draws(world, entries, first));
        second_rng = second_start;
        convert_columns(world, entries, second, second_rng, nullptr, trace);
      });
  if (world.rng.state == second_start.state && world.rng.draws == second_start.draws) {
    world.rng = second_rng;
  } else {
    // The count missed: the second part is converted again from where the
    // first really left the generator.
    convert_columns(world, entries, second, world.rng, nullptr, trace);
  }
}

void convert_colours(World& world, const ColourTables& tables, const TextureGroups& groups) {
  NoTrace none;
  convert_colours(world, tables, groups, none);
}

template void convert_colours(World&, const ColourTables&, const TextureGroups&, NoTrace&);
template void convert_colours(World&, const ColourTables&, const TextureGroups&, CellTrace&);

}  // namespace terravel
