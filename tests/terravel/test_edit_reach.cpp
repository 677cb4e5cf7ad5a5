// The marking rule of compile --incremental on small painted grids: what a changed block reaches,
// how far a run of texture smoothing carries it, and when a window is not enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/compile/edit_reach.h"
#include "test_support.h"

namespace terravel {
namespace {

constexpr std::int32_t kLine = 0x123456;    // a one-cell diagonal line, smoothed in mode 1
constexpr std::int32_t kGround = 0x654321;  // what the line crosses
const Rect kWhole{};

TextureSmoothRules line_rules(std::int32_t mode) {
  TextureSmoothRule rule;
  rule.own_colours = {kLine};
  rule.other_colours = {kGround};
  rule.mode = mode;
  return {rule};
}

struct Fixture {
  std::unique_ptr<World> world = testing::make_world();
  TextureSmoothRules texture;
  CoastRules coast;
  ItemTable items;

  // Ground over the rectangle, and the line from (from, from) to (to - 1, to - 1).
  void paint(const Rect& r, int from, int to) {
    for (int x = r.min_x; x < r.max_x; ++x)
      for (int y = r.min_y; y < r.max_y; ++y) world->karte.at(x, y) = kGround;
    for (int i = from; i < to; ++i) world->karte.at(i, i) = kLine;
  }
  WindowVerdict judge(const Rect& window, std::vector<Rect> colours,
                      std::vector<Rect> altitudes = {}, std::vector<Rect> patches = {}) {
    const ReachRules rules(texture, coast, items);
    return judge_window(*world, rules, kWhole, window, colours, altitudes, patches);
  }
};

TEST(EditReach, AChangedBlockReachesItsColourReachAndTheItems) {
  Fixture f;
  f.paint({0, 0, 1024, 1024}, 0, 0);  // no line: nothing carries a change further
  const Rect block{512, 512, 576, 576};
  WindowVerdict v = f.judge({384, 384, 704, 704}, {block});
  ASSERT_TRUE(v.enough);
  const int reach = kColourReach;
  EXPECT_EQ(v.differing_cells, std::int64_t{64 + 2 * reach} * (64 + 2 * reach));
  EXPECT_EQ(v.written, (Rect{512 - reach - 1, 512 - reach - 1, 576 + reach + 1, 576 + reach + 1}));

  // A changed altitude reaches only its own cells; a part 3 cells from the first, which stands
  // on the 2 x 2 cells at the first, widens the rectangle to write by 4.
  ItemChoice far;
  far.parts = {{0x100, 0, 0, 0, 0}, {0x101, 0, 0, 3, -3}};
  f.items.push_back({kGround, {far}});
  v = f.judge({384, 384, 704, 704}, {}, {block});
  ASSERT_TRUE(v.enough);
  EXPECT_EQ(v.differing_cells, 64 * 64);
  EXPECT_EQ(v.written, (Rect{508, 508, 580, 580}));
  // ... and a negative coast mode puts coast items farther up and left.
  CoastRule back;
  back.mode = -5;
  f.coast.push_back(back);
  EXPECT_EQ(f.judge({384, 384, 704, 704}, {}, {block}).written, (Rect{507, 507, 581, 581}));
}

TEST(EditReach, AWindowIsEnoughOnlyWithItsBandClearOfWhatIsWritten) {
  Fixture f;
  f.paint({0, 0, 1024, 1024}, 0, 0);
  const Rect block{512, 512, 576, 576};
  struct Case {
    const char* name;
    Rect window;
    bool enough;
  };
  const int reach = kColourReach;
  // What the block reaches, grown by twice the item reach and one more, must stay out of the
  // band of kColourReach cells inside the window's edges.
  const int needed = reach + 2 * 1 + 1 + reach;
  for (const Case& c : {
           Case{"wide enough", {512 - needed, 512 - needed, 576 + needed, 576 + needed}, true},
           Case{"one cell short on the left", {513 - needed, 0, 1024, 1024}, false},
           Case{"one cell short at the bottom", {0, 0, 1024, 575 + needed}, false},
           Case{"the block's reach leaves the window", {500, 500, 1024, 1024}, false},
           // The edges of the map are no edges of a window: nothing beyond is compiled.
           Case{"at the map's corner", {0, 0, 64 + needed, 64 + needed}, true},
       }) {
    SCOPED_TRACE(c.name);
    const Rect at = std::string(c.name) == "at the map's corner" ? Rect{0, 0, 64, 64} : block;
    EXPECT_EQ(f.judge(c.window, {at}).enough, c.enough);
  }
  // A block outside the compiled rectangle changes nothing inside it.
  const ReachRules rules(f.texture, f.coast, f.items);
  const std::vector<Rect> outside = {{512, 512, 576, 576}};
  const WindowVerdict none =
      judge_window(*f.world, rules, {0, 0, 256, 256}, {0, 0, 256, 256}, outside, {});
  EXPECT_TRUE(none.enough);
  EXPECT_EQ(none.written, (Rect{0, 0, 0, 0}));
}

TEST(EditReach, ARunOfTextureSmoothingCarriesAChangeAsFarAsItGoes) {
  // The one-cell diagonal line averages the altitude of the line's cell up and left, which
  // the sweep smoothed just before: a change at its start may travel to its end.
  Fixture f;
  f.texture = line_rules(1);
  f.paint({0, 0, 2048, 2048}, 100, 1900);
  const Rect start{128, 128, 192, 192};
  WindowVerdict v = f.judge({0, 0, 2048, 2048}, {start});
  ASSERT_TRUE(v.enough);
  EXPECT_EQ(v.written.max_x, 1900 + 1);
  EXPECT_EQ(v.written.max_y, 1900 + 1);
  EXPECT_EQ(v.differing_cells, std::int64_t{64 + 2 * kColourReach} * (64 + 2 * kColourReach) +
                                   (1900 - (192 + kColourReach)));
  // A window that holds the start but not the line's end is not enough, and grows the way
  // the line leaves it.
  using S = WindowSide;
  const WindowVerdict part = f.judge({0, 0, 1024, 1024}, {start});
  EXPECT_FALSE(part.enough);
  EXPECT_EQ(part.grow, (std::vector<S>{S::right, S::bottom}));
  EXPECT_EQ(next_window({0, 0, 1024, 1024}, kWhole, part.grow), (Rect{0, 0, 2048, 2048}));
  // The add-file patches its cells after the sweep: a patched block on the line carries
  // nothing along it, but must lie in the window.
  v = f.judge({0, 0, 1024, 1024}, {}, {}, {start});
  ASSERT_TRUE(v.enough);
  EXPECT_EQ(v.differing_cells, 64 * 64);
  EXPECT_EQ(v.written, (Rect{127, 127, 193, 193}));
  EXPECT_FALSE(f.judge({150, 0, 1024, 1024}, {}, {}, {start}).enough);

  // Mode 0 sets no altitudes, and a cell on mapz keeps its own: neither carries the change.
  f.texture = line_rules(0);
  v = f.judge({0, 0, 2048, 2048}, {start});
  EXPECT_EQ(v.written.max_x, 192 + kColourReach + 1);
  f.texture = line_rules(1);
  f.world->mapz.at(300, 300) = 1;
  v = f.judge({0, 0, 2048, 2048}, {start});
  EXPECT_EQ(v.written.max_x, 300 + 1);

  // Along a straight border the smoothed cells read cells off the border: no run, only the
  // border cell just past the reach, which averages a cell within it.
  Fixture straight;
  straight.texture = line_rules(1);
  straight.paint({0, 0, 2048, 2048}, 0, 0);
  for (int x = 0; x < 2048; ++x) straight.world->karte.at(x, 1000) = kLine;
  v = straight.judge({0, 0, 2048, 2048}, {{128, 960, 192, 1024}});
  EXPECT_EQ(v.written.max_x, 192 + kColourReach + 1 + 1);
}

TEST(EditReach, ARunFromTheWindowsEdgeMakesTheWindowTooSmall) {
  // The line enters the window at its top-left band, where the window read cells it did not
  // compile, and runs past the changed block: the block's cells may be wrong.
  Fixture f;
  f.texture = line_rules(1);
  f.paint({0, 0, 2048, 2048}, 0, 2048);
  const Rect block{1024, 1024, 1088, 1088};
  const WindowVerdict v = f.judge({900, 900, 1200, 1200}, {block});
  EXPECT_FALSE(v.enough);
  // It is wrong from the top and left edges, and what it writes runs past the other two.
  EXPECT_EQ(v.grow.size(), 4u);
  // Without the line the same window is enough.
  f.texture = line_rules(0);
  EXPECT_TRUE(f.judge({900, 900, 1200, 1200}, {block}).enough);
  EXPECT_EQ(doubled_window({900, 900, 1200, 1200}, kWhole), (Rect{750, 750, 1350, 1350}));
  EXPECT_EQ(doubled_window({0, 0, 100, 4096}, kWhole), (Rect{0, 0, 2148, 4096}));
  // Windows double up to a quarter of the compiled rectangle, then take all of it.
  EXPECT_EQ(next_window({900, 900, 1200, 1200}, kWhole), (Rect{750, 750, 1350, 1350}));
  EXPECT_EQ(next_window({0, 0, 100, 1000}, kWhole), (Rect{0, 0, 600, 1500}));
  EXPECT_EQ(next_window({0, 0, 1000, 4096}, kWhole), kWhole);
  const Rect part{1000, 1000, 3000, 3000};
  EXPECT_EQ(next_window({1750, 1750, 2250, 2250}, part), (Rect{1500, 1500, 2500, 2500}));
  EXPECT_EQ(next_window({1700, 1700, 2300, 2300}, part), part);
  // Grown past some sides only: by the larger extent past one side of an axis, by half of it
  // past each of two.
  using S = WindowSide;
  const std::vector<S> left = {S::left}, across = {S::left, S::right}, down = {S::bottom};
  EXPECT_EQ(next_window({1000, 1000, 1200, 1100}, kWhole, left), (Rect{800, 1000, 1200, 1100}));
  EXPECT_EQ(next_window({1000, 1000, 1200, 1100}, kWhole, across), (Rect{900, 1000, 1300, 1100}));
  EXPECT_EQ(next_window({0, 0, 100, 1000}, kWhole, across), (Rect{0, 0, 600, 1000}));
  EXPECT_EQ(next_window({1000, 4000, 1200, 4090}, kWhole, down), (Rect{1000, 4000, 1200, 4096}));
  EXPECT_EQ(next_window({0, 0, 3100, 3000}, kWhole, down), kWhole);
}

}  // namespace
}  // namespace terravel
