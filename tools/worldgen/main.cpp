// worldgen: paints the example world for terravel.
//
//   worldgen [--size W H] WORLD_DIR
//
// writes WORLD_DIR/bmp/karte.bmp (terrain colours) and WORLD_DIR/bmp/mapz.bmp (altitude offsets,
// grey 0x808080 = no offset), 24-bit bottom-up bitmaps of W x H pixels (6144 x 4096 unless
// --size says otherwise). The world is laid out in full-size coordinates and scaled to W x H, so a
// smaller world is a shrunken copy of the big one (and a larger one an enlarged copy). Everything
// is derived from fixed seeds: the same size gives the same bytes on every run.
//
// The colours are the ones the rule tables in examples/world/scripts name; change them together.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/bmp.h"

namespace {

// --- Terrain colours (0xRRGGBB) -------------------------------------------------------------

namespace colour {
constexpr std::uint32_t kOcean = 0x14306E;     // deep sea; coast marking adds shallows
constexpr std::uint32_t kLake = 0x3C78C8;      // inland lakes; coast marking adds reed shallows
constexpr std::uint32_t kRiver = 0x4A90D0;     // rivers
constexpr std::uint32_t kDune = 0xC8C88C;      // dune grass along the sea; coast marking adds sand
constexpr std::uint32_t kGrass = 0x48A038;     // meadows
constexpr std::uint32_t kForest = 0x1F6B2A;    // woods
constexpr std::uint32_t kDesert = 0xDCB868;    // sand desert
constexpr std::uint32_t kSwamp = 0x4A6E5E;     // marshland
constexpr std::uint32_t kSnow = 0xE4ECF2;      // snowfields of the north
constexpr std::uint32_t kRoad = 0x8A6E4C;      // dirt roads
constexpr std::uint32_t kCliff = 0x5A4A3C;     // cliff lines, one cell wide
constexpr std::uint32_t kRock = 0x7C7C84;      // rock mountains (snow caps on top)
constexpr std::uint32_t kHighland = 0x7A8A3C;  // wooded highland (alpine meadows on top)
constexpr std::uint32_t kMesa = 0xB4643C;      // red mesas of the desert (altitude bitmap ignored)
}  // namespace colour

constexpr int kFullW = 6144;
constexpr int kFullH = 4096;

// --- Noise ----------------------------------------------------------------------------------

std::uint32_t hash2(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x27D4EB2DU) ^
                    (static_cast<std::uint32_t>(y) * 0x165667B1U);
  h ^= h >> 15;
  h *= 0x2C1B3C6DU;
  h ^= h >> 12;
  h *= 0x297A2D39U;
  h ^= h >> 15;
  return h;
}

float lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return static_cast<float>(hash2(x, y, seed) & 0xFFFFFF) / 16777216.0f;
}

// Value noise in 0..1 with a smooth fade between the lattice points.
float value_noise(float x, float y, std::uint32_t seed) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  float tx = x - fx;
  float ty = y - fy;
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const float a = lattice(ix, iy, seed);
  const float b = lattice(ix + 1, iy, seed);
  const float c = lattice(ix, iy + 1, seed);
  const float d = lattice(ix + 1, iy + 1, seed);
  const float top = a + (b - a) * tx;
  const float bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// Fractal sum of `octaves` layers of value noise, normalised to 0..1 (mostly near 0.5).
float fbm(float x, float y, int octaves, std::uint32_t seed) {
  float sum = 0.0f;
  float norm = 0.0f;
  float amp = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 7919U);
    norm += amp;
    amp *= 0.5f;
    x *= 2.03f;
    y *= 2.03f;
  }
  return sum / norm;
}

float smoothstep(float lo, float hi, float v) {
  const float t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// --- The canvas -----------------------------------------------------------------------------

struct Point {
  float x;
  float y;
};

class World {
 public:
  World(int w, int h)
      : w_(w),
        h_(h),
        sx_(static_cast<float>(w) / kFullW),
        sy_(static_cast<float>(h) / kFullH),
        karte_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour::kOcean),
        mapz_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 128),
        elev_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f) {}

  int w() const { return w_; }
  int h() const { return h_; }
  // Full-size coordinates of a cell, and back.
  float wx(int x) const { return (static_cast<float>(x) + 0.5f) / sx_; }
  float wy(int y) const { return (static_cast<float>(y) + 0.5f) / sy_; }
  int px(float wx) const { return static_cast<int>(std::floor(wx * sx_)); }
  int py(float wy) const { return static_cast<int>(std::floor(wy * sy_)); }
  // Pixels per full-size unit (the smaller of the two axes).
  float scale() const { return std::min(sx_, sy_); }

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  std::size_t at(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
  }
  std::uint32_t& karte(int x, int y) { return karte_[at(x, y)]; }
  std::uint8_t& mapz(int x, int y) { return mapz_[at(x, y)]; }
  float& elev(int x, int y) { return elev_[at(x, y)]; }

  const std::vector<std::uint32_t>& karte() const { return karte_; }
  const std::vector<std::uint8_t>& mapz() const { return mapz_; }

 private:
  int w_;
  int h_;
  float sx_;
  float sy_;
  std::vector<std::uint32_t> karte_;
  std::vector<std::uint8_t> mapz_;
  std::vector<float> elev_;
};

// A smooth field sampled every `step` cells and interpolated in between: the climate and hill
// fields vary slowly, and sampling them coarsely keeps the generator fast.
class Coarse {
 public:
  template <typename F>
  Coarse(const World& world, int step, F f)
      : step_(step), cw_(world.w() / step + 2), ch_(world.h() / step + 2) {
    v_.resize(static_cast<std::size_t>(cw_) * static_cast<std::size_t>(ch_));
    for (int j = 0; j < ch_; ++j)
      for (int i = 0; i < cw_; ++i)
        v_[static_cast<std::size_t>(j) * static_cast<std::size_t>(cw_) +
           static_cast<std::size_t>(i)] = f(world.wx(i * step), world.wy(j * step));
  }
  float at(int x, int y) const {
    const int i = x / step_;
    const int j = y / step_;
    const float tx = static_cast<float>(x - i * step_) / static_cast<float>(step_);
    const float ty = static_cast<float>(y - j * step_) / static_cast<float>(step_);
    const float* row0 = &v_[static_cast<std::size_t>(j) * static_cast<std::size_t>(cw_) +
                            static_cast<std::size_t>(i)];
    const float* row1 = row0 + cw_;
    const float top = row0[0] + (row0[1] - row0[0]) * tx;
    const float bottom = row1[0] + (row1[1] - row1[0]) * tx;
    return top + (bottom - top) * ty;
  }

 private:
  int step_;
  int cw_;
  int ch_;
  std::vector<float> v_;
};

bool is_water(std::uint32_t c) {
  return c == colour::kOcean || c == colour::kLake || c == colour::kRiver;
}
// Plain ground that rivers, roads and cliffs may be drawn over.
bool is_open_land(std::uint32_t c) {
  return c == colour::kGrass || c == colour::kForest || c == colour::kDesert ||
         c == colour::kSwamp || c == colour::kSnow;
}

// Chamfer distance (3 per straight step, 4 per diagonal step) from every cell for which
// `source` holds, in thirds of a cell, capped at 65535.
template <typename Pred>
std::vector<std::uint16_t> distance_from(World& world, Pred source) {
  const int w = world.w();
  const int h = world.h();
  std::vector<std::uint16_t> d(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 65535);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (source(world.karte(x, y))) d[world.at(x, y)] = 0;
  auto relax = [&](std::size_t i, int x, int y, int step) {
    if (!world.inside(x, y)) return;
    const int v = d[world.at(x, y)] + step;
    if (v < d[i]) d[i] = static_cast<std::uint16_t>(std::min(v, 65535));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = world.at(x, y);
      relax(i, x - 1, y, 3);
      relax(i, x - 1, y - 1, 4);
      relax(i, x, y - 1, 3);
      relax(i, x + 1, y - 1, 4);
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      const std::size_t i = world.at(x, y);
      relax(i, x + 1, y, 3);
      relax(i, x + 1, y + 1, 4);
      relax(i, x, y + 1, 3);
      relax(i, x - 1, y + 1, 4);
    }
  return d;
}

// --- Land and sea ---------------------------------------------------------------------------

struct Island {
  float x, y, r;
};
constexpr std::array<Island, 6> kIslands{{{5480, 820, 300},
                                          {5620, 3150, 240},
                                          {5150, 3650, 150},
                                          {420, 3420, 260},
                                          {640, 760, 210},
                                          {260, 1900, 140}}};

float elevation(float wx, float wy) {
  const float dx = (wx - 2900.0f) / 2350.0f;
  const float dy = (wy - 2080.0f) / 1520.0f;
  const float continent = 1.0f - (dx * dx + dy * dy);
  const float n = (fbm(wx / 640.0f, wy / 640.0f, 6, 1001U) - 0.5f) * 2.0f;
  float e = 0.5f * continent + 0.75f * n;
  for (const Island& is : kIslands) {
    const float ix = (wx - is.x) / is.r;
    const float iy = (wy - is.y) / is.r;
    const float bump = 0.4f * (1.0f - (ix * ix + iy * iy)) + 0.5f * n +
                       0.5f * (fbm(wx / 180.0f, wy / 180.0f, 3, 1002U) - 0.5f);
    e = std::max(e, bump);
  }
  const float edge = std::min({wx, kFullW - wx, wy, kFullH - wy});
  if (edge < 220.0f) e -= (220.0f - edge) / 220.0f * 1.5f;
  return e;
}

void paint_land(World& world) {
  const Coarse elev(world, 2, elevation);
  for (int y = 0; y < world.h(); ++y)
    for (int x = 0; x < world.w(); ++x) {
      const float e = elev.at(x, y);
      world.elev(x, y) = e;
      world.karte(x, y) = e > 0.0f ? colour::kGrass : colour::kOcean;
    }
}

// Climate: snow in the north, desert in the south east, forests and swamps where it is wet,
// meadows elsewhere, and a belt of dune grass along every shore.
void paint_climate(World& world, const std::vector<std::uint16_t>& sea_dist) {
  const Coarse belt_f(world, 8, [](float wx, float wy) {
    return 5.0f + 8.0f * fbm(wx / 300.0f, wy / 300.0f, 2, 2002U);
  });
  const Coarse cold_f(world, 8, [](float wx, float wy) {
    return wy + 500.0f * (fbm(wx / 700.0f, wy / 700.0f, 3, 2003U) - 0.5f);
  });
  const Coarse hot_f(world, 8, [](float wx, float wy) {
    return wy + 600.0f * (fbm(wx / 800.0f, wy / 800.0f, 3, 2004U) - 0.5f) + 0.25f * (wx - 3400.0f);
  });
  const Coarse wet_f(world, 8,
                     [](float wx, float wy) { return fbm(wx / 420.0f, wy / 420.0f, 4, 2005U); });
  const Coarse marsh_f(world, 8,
                       [](float wx, float wy) { return fbm(wx / 260.0f, wy / 260.0f, 3, 2006U); });
  const Coarse lake_f(world, 8,
                      [](float wx, float wy) { return fbm(wx / 240.0f, wy / 240.0f, 3, 2007U); });
  for (int y = 0; y < world.h(); ++y)
    for (int x = 0; x < world.w(); ++x) {
      std::uint32_t& c = world.karte(x, y);
      if (c != colour::kGrass) continue;
      const float e = world.elev(x, y);
      const float dist = sea_dist[world.at(x, y)] / 3.0f;  // in cells
      const float belt = belt_f.at(x, y);
      const float cold = cold_f.at(x, y);
      const float hot = hot_f.at(x, y);
      const float wet = wet_f.at(x, y);
      const float marsh = marsh_f.at(x, y);
      if (dist <= belt) {
        c = colour::kDune;
      } else if (cold < 1050.0f) {
        c = colour::kSnow;
      } else if (hot > 3050.0f && wet < 0.55f) {
        c = colour::kDesert;
      } else if (marsh > 0.64f && e < 0.35f && dist > 14.0f) {
        c = colour::kSwamp;
      } else if (wet > 0.55f) {
        c = colour::kForest;
      }
      const float lake = lake_f.at(x, y);
      if (lake > 0.74f && dist > 60.0f && c != colour::kDesert && c != colour::kDune)
        c = colour::kLake;
    }
}

// --- Polylines: mountain ranges, rivers, roads ------------------------------------------------

struct Range {
  std::uint32_t colour;
  std::vector<Point> ridge;
  float half_width;  // full-size units
  std::uint32_t seed;
};

float dist_to_segment(Point p, Point a, Point b, float* t_out) {
  const float vx = b.x - a.x;
  const float vy = b.y - a.y;
  const float len2 = vx * vx + vy * vy;
  float t = len2 > 0.0f ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  *t_out = t;
  const float dx = p.x - (a.x + t * vx);
  const float dy = p.y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void paint_range(World& world, const Range& r, const std::vector<std::uint16_t>& sea_dist) {
  const std::size_t n = r.ridge.size();
  for (std::size_t s = 0; s + 1 < n; ++s) {
    const Point a = r.ridge[s];
    const Point b = r.ridge[s + 1];
    const float reach = r.half_width * 1.4f;
    const int x0 = std::max(0, world.px(std::min(a.x, b.x) - reach));
    const int x1 = std::min(world.w() - 1, world.px(std::max(a.x, b.x) + reach));
    const int y0 = std::max(0, world.py(std::min(a.y, b.y) - reach));
    const int y1 = std::min(world.h() - 1, world.py(std::max(a.y, b.y) + reach));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        std::uint32_t& c = world.karte(x, y);
        if (!is_open_land(c) || sea_dist[world.at(x, y)] < 3 * 25) continue;
        const Point p{world.wx(x), world.wy(y)};
        float t = 0.0f;
        const float d = dist_to_segment(p, a, b, &t);
        // Taper at both ends of the ridge and let the width breathe along it.
        const float along = (static_cast<float>(s) + t) / static_cast<float>(n - 1);
        const float taper = std::min(1.0f, std::min(along, 1.0f - along) * 6.0f + 0.25f);
        const float wobble = 0.45f + 0.9f * fbm(p.x / 160.0f, p.y / 160.0f, 3, r.seed);
        if (d < r.half_width * taper * wobble) c = r.colour;
      }
  }
}

// Walks a polyline in steps of half a cell, with a sideways meander, and stamps a disc of
// `radius(progress)` cells at every step through `paint(x, y)`. Stops early when `stop(x, y)`.
template <typename Radius, typename Paint, typename Stop>
void walk_path(World& world, const std::vector<Point>& pts, float meander, std::uint32_t seed,
               Radius radius, Paint paint, Stop stop) {
  float total = 0.0f;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    total += std::hypot(pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y);
  const float step = 0.5f / world.scale();
  float walked = 0.0f;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Point a = pts[i];
    const Point b = pts[i + 1];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    const float nx = -(b.y - a.y) / len;
    const float ny = (b.x - a.x) / len;
    for (float s = 0.0f; s < len; s += step) {
      const float u = walked + s;
      // The meander fades out at both ends so that the path meets its end points.
      const float fade = std::min(1.0f, std::min(u, total - u) / 200.0f);
      const float off =
          meander * fade *
          (std::sin(u / 97.0f) * 0.6f + (fbm(u / 140.0f, 0.5f, 3, seed) - 0.5f) * 2.0f);
      const float cx = a.x + (b.x - a.x) * s / len + nx * off;
      const float cy = a.y + (b.y - a.y) * s / len + ny * off;
      const int px = world.px(cx);
      const int py = world.py(cy);
      if (!world.inside(px, py)) continue;
      if (u > 100.0f && stop(px, py)) return;
      const float r = radius(u / total);
      const int ir = static_cast<int>(std::ceil(r));
      for (int dy = -ir; dy <= ir; ++dy)
        for (int dx = -ir; dx <= ir; ++dx)
          if (static_cast<float>(dx * dx + dy * dy) <= r * r && world.inside(px + dx, py + dy))
            paint(px + dx, py + dy);
    }
    walked += len;
  }
}

void paint_rivers(World& world) {
  const std::vector<std::vector<Point>> rivers{
      {{2760, 1180}, {2620, 1900}, {2900, 2700}, {2820, 3500}, {2800, 3900}},
      {{1040, 2050}, {760, 2150}, {420, 2250}, {150, 2300}},
      {{3880, 1240}, {4500, 1560}, {5200, 1480}, {5900, 1500}},
      {{2150, 1000}, {1750, 1150}, {1300, 1050}, {900, 900}, {300, 850}},
  };
  std::uint32_t seed = 3001U;
  for (const auto& r : rivers) {
    walk_path(
        world, r, 60.0f, seed++, [&](float progress) { return 1.0f + 1.6f * progress; },
        [&](int x, int y) {
          std::uint32_t& c = world.karte(x, y);
          if (is_open_land(c) || c == colour::kDune) c = colour::kRiver;
        },
        [&](int x, int y) { return world.karte(x, y) == colour::kOcean; });
  }
}

void paint_roads(World& world) {
  const std::vector<std::vector<Point>> roads{
      {{1950, 2350}, {2450, 2250}, {2950, 2150}}, {{2950, 2150}, {3300, 2000}, {3650, 1950}},
      {{2950, 2150}, {3150, 2550}, {3300, 2950}}, {{1950, 2350}, {1750, 1900}, {1700, 1400}},
      {{3650, 1950}, {4200, 2200}, {4700, 2250}},
  };
  std::uint32_t seed = 4001U;
  for (const auto& r : roads) {
    walk_path(
        world, r, 25.0f, seed++, [](float) { return 1.0f; },
        [&](int x, int y) {
          std::uint32_t& c = world.karte(x, y);
          if (is_open_land(c) || c == colour::kRiver) c = colour::kRoad;
        },
        [](int, int) { return false; });
  }
}

// --- Cliffs ---------------------------------------------------------------------------------

// A cliff figure: a start point and a list of axis-parallel moves in full-size units
// (positive dx right, positive dy down). Drawn one cell wide and four-connected, so every
// corner of the figure is a bend of the painted line.
struct Move {
  float dx, dy;
};
struct Figure {
  Point start;
  std::vector<Move> moves;
};

void draw_figure(World& world, const Figure& f) {
  int x = world.px(f.start.x);
  int y = world.py(f.start.y);
  float fx = f.start.x;
  float fy = f.start.y;
  auto put = [&](int px, int py) {
    if (!world.inside(px, py)) return;
    std::uint32_t& c = world.karte(px, py);
    if (is_open_land(c) || c == colour::kCliff) c = colour::kCliff;
  };
  put(x, y);
  for (const Move& m : f.moves) {
    fx += m.dx;
    fy += m.dy;
    const int tx = world.px(fx);
    const int ty = world.py(fy);
    while (x != tx) {
      x += tx > x ? 1 : -1;
      put(x, y);
    }
    while (y != ty) {
      y += ty > y ? 1 : -1;
      put(x, y);
    }
  }
}

void paint_cliffs(World& world) {
  std::vector<Figure> figures;
  // A stepped escarpment: a long line of right-angle bends.
  Figure stairs{{2150, 1450}, {}};
  for (int i = 0; i < 9; ++i) {
    stairs.moves.push_back({70, 0});
    stairs.moves.push_back({0, 45});
  }
  figures.push_back(stairs);
  // Two long walls that cross.
  figures.push_back({{3080, 1620}, {{360, 0}}});
  figures.push_back({{3260, 1460}, {{0, 330}}});
  // A plateau: a closed outline with a wall running into it (a T junction) and a notch.
  figures.push_back(
      {{1800, 2600},
       {{260, 0}, {0, 90}, {-60, 0}, {0, 60}, {60, 0}, {0, 70}, {-260, 0}, {0, -220}}});
  figures.push_back({{1930, 2600}, {{0, 110}, {-50, 0}}});
  // Desert terraces: a zigzag with short arms.
  Figure zig{{3700, 3150}, {}};
  for (int i = 0; i < 6; ++i) {
    zig.moves.push_back({50, 0});
    zig.moves.push_back({0, i % 2 == 0 ? -30.0f : 30.0f});
  }
  figures.push_back(zig);
  // An ice wall in the north with a crossing at its middle.
  figures.push_back({{1600, 760}, {{300, 0}, {0, 80}, {150, 0}}});
  figures.push_back({{1750, 700}, {{0, 160}}});
  for (const Figure& f : figures) draw_figure(world, f);
}

// --- Altitude bitmap ------------------------------------------------------------------------

// Gentle hills in some areas of the land; no offset (grey 0x808080) elsewhere, on all water
// and near water, so that shores, rivers and lakes keep the altitudes the rule tables give them.
void paint_hills(World& world) {
  const auto water_dist = distance_from(world, is_water);
  const Coarse mask_f(world, 8,
                      [](float wx, float wy) { return fbm(wx / 900.0f, wy / 900.0f, 3, 5001U); });
  const Coarse hill_f(world, 4,
                      [](float wx, float wy) { return fbm(wx / 280.0f, wy / 280.0f, 4, 5002U); });
  for (int y = 0; y < world.h(); ++y)
    for (int x = 0; x < world.w(); ++x) {
      const std::uint32_t c = world.karte(x, y);
      if (is_water(c) || c == colour::kDune) continue;
      const float mask = mask_f.at(x, y);
      if (mask <= 0.52f) continue;
      const float dist = water_dist[world.at(x, y)] / 3.0f / world.scale();
      const float fade = smoothstep(0.52f, 0.62f, mask) * smoothstep(20.0f, 80.0f, dist);
      const float hill = hill_f.at(x, y);
      const float off = fade * (30.0f * (hill - 0.4f));
      world.mapz(x, y) =
          static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(std::lround(off)), 118, 156));
    }
}

// --- Output ---------------------------------------------------------------------------------

// 24-bit bottom-up bitmap; `pixel(x, y)` gives 0xRRGGBB.
template <typename Pixel>
bool write_bmp(const std::filesystem::path& file, int w, int h, Pixel pixel) {
  const int row = static_cast<int>(common::bmp_row_bytes(static_cast<std::uint64_t>(w), 24));
  common::BmpHeader header = common::bmp24_header(w, h);
  header.image_size = static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(h);
  const auto header_bytes = common::encode_bmp_header(header);
  std::string data(header_bytes.begin(), header_bytes.end());
  data.reserve(header_bytes.size() + static_cast<std::size_t>(row) * static_cast<std::size_t>(h));
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = pixel(x, y);
      data.push_back(static_cast<char>(p & 0xFF));
      data.push_back(static_cast<char>((p >> 8) & 0xFF));
      data.push_back(static_cast<char>((p >> 16) & 0xFF));
    }
    data.append(static_cast<std::size_t>(row - w * 3), '\0');
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// The name the program was started by: worldgen in a build, terravel-example-world once
// installed. Its messages and usage say that name, so that they read as typed.
std::string program_name = "worldgen";

void take_program_name(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const std::string stem = std::filesystem::path(argv0).stem().string();
  if (!stem.empty()) program_name = stem;
}

int usage() {
  std::cerr << "usage: " << program_name
            << " [--size W H] WORLD_DIR\n"
               "  writes WORLD_DIR/bmp/karte.bmp and WORLD_DIR/bmp/mapz.bmp\n"
               "  (6144 x 4096 unless --size is given; W must be a multiple of 4)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  take_program_name(argc > 0 ? argv[0] : nullptr);
  int w = kFullW;
  int h = kFullH;
  std::filesystem::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 2 < argc) {
      w = std::atoi(argv[++i]);
      h = std::atoi(argv[++i]);
    } else if (arg == "-h" || arg == "--help") {
      usage();
      return 0;
    } else if (dir.empty() && !arg.starts_with("-")) {
      dir = arg;
    } else {
      return usage();
    }
  }
  if (dir.empty()) return usage();
  // Up to twice the full size each way: an enlarged copy, for benchmarks of large worlds.
  if (w < 64 || h < 64 || w > 2 * kFullW || h > 2 * kFullH || w % 4 != 0) {
    std::cerr << program_name
              << ": the size must lie between 64 x 64 and 12288 x 8192, with a width that "
                 "is a multiple of 4\n";
    return 2;
  }

  World world(w, h);
  paint_land(world);
  const auto sea_dist = distance_from(world, [](std::uint32_t c) { return c == colour::kOcean; });
  paint_climate(world, sea_dist);
  const std::vector<Range> ranges{
      {colour::kRock,
       {{1950, 760}, {2450, 900}, {3000, 1020}, {3500, 880}, {3950, 1120}},
       85.0f,
       6001U},
      {colour::kHighland, {{1100, 1450}, {1320, 1900}, {1250, 2400}, {1480, 2850}}, 75.0f, 6002U},
      {colour::kMesa, {{3250, 3080}, {3650, 3180}, {4050, 3060}, {4450, 3200}}, 85.0f, 6003U},
  };
  for (const Range& r : ranges) paint_range(world, r, sea_dist);
  paint_rivers(world);
  paint_cliffs(world);
  paint_roads(world);
  paint_hills(world);

  const auto bmp = dir / "bmp";
  std::error_code ec;
  std::filesystem::create_directories(bmp, ec);
  const bool ok_karte =
      write_bmp(bmp / "karte.bmp", w, h, [&](int x, int y) { return world.karte(x, y); });
  const bool ok_mapz = write_bmp(bmp / "mapz.bmp", w, h, [&](int x, int y) {
    const std::uint32_t v = world.mapz(x, y);
    return (v << 16) | (v << 8) | v;
  });
  if (!ok_karte || !ok_mapz) {
    std::cerr << program_name << ": cannot write the bitmaps in " << bmp.string() << "\n";
    return 1;
  }
  std::cout << program_name << ": wrote " << (bmp / "karte.bmp").string() << " and "
            << (bmp / "mapz.bmp").string() << " (" << w << " x " << h << ")\n";
  return 0;
}
