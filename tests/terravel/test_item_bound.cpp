// The items stage counts what it places against what the statics files can
// hold and a memory budget: a table read out of step compiles as its records
// read, however many items that places, and only past one of those limits
// does the compile stop, naming the table, the colour and the count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/parallel.h"
#include "stages/item_placement.h"
#include "test_support.h"

namespace terravel {
namespace {

namespace fs = std::filesystem;
using testing::items_of;
using testing::make_world;

constexpr std::int32_t kHeath = 0x6A8F3C;

// 200 x 100 cells of heath, wide enough for local draws to split the columns.
std::unique_ptr<World> heath_world(DrawMode draws) {
  auto w = make_world();
  w->rect = Rect{0, 0, 200, 100};
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 100; ++y) w->karte.at(x, y) = kHeath;
  random_seed(w->rng, 11, draws);
  return w;
}

// Factor 0 draws 0 on every cell, so each cell places the first choice: a
// tile on the cell, one east of it, and one 6000 columns east, which lands in
// the grid's margin for x 144 .. 148 (kept, but never written) and outside the
// grid beyond (left out).
ItemTable heath_table() {
  return {{kHeath,
           {{0, {{0x2A01, 0, 0, 0, 0}, {0x2A02, 0, 0, 1, 0}, {0x2A03, 0, 0, 6000, 0}}},
            {5, {{0x2A04, 0, 0, 0, 0}}}}}};
}

TEST(ItemBound, StopsJustPastALimitNamingTheTableColourAndCount) {
  constexpr std::uint64_t kOnMap = 200 * 100 * 2 + 144 * 100;
  constexpr std::uint64_t kStored = kOnMap + 5 * 100;
  const ItemTable table = heath_table();
  for (const DrawMode draws : {DrawMode::sequential, DrawMode::local}) {
    SCOPED_TRACE(draws == DrawMode::local ? "local draws, two threads" : "sequential draws");
    {
      auto w = heath_world(draws);
      const std::size_t before = w->statics.node_count();
      place_items(*w, table, 0);
      ASSERT_EQ(w->statics.node_count() - before, kStored);
      EXPECT_EQ(items_of(w->statics, 147, 3).size(), 2u);  // its own, and 146's east tile
      EXPECT_EQ(items_of(w->statics, 6147, 3).size(), 1u);
    }
    struct Case {
      ItemLimits limits;
      bool passes;
      std::string message;
    };
    const std::uint64_t base = make_world()->statics.node_count();
    const Case cases[] = {
        {{kOnMap, UINT64_MAX}, true, ""},
        {{kOnMap - 1, UINT64_MAX},
         false,
         "the items placed on the map reach |at colour 6A8F3C (cell (|, 1 block), more than the " +
             std::to_string(kOnMap - 1) +
             " records the 32-bit offsets of a statics data file can address"},
        {{UINT64_MAX, base + kStored}, true, ""},
        {{UINT64_MAX, base + kStored - 1},
         false,
         "the static items reach |at colour 6A8F3C|more than the memory budget for them holds (" +
             std::to_string(base + kStored - 1) + " items of 16 bytes)"},
    };
    for (const Case& c : cases) {
      auto w = heath_world(draws);
      ItemLimits limits = c.limits;
      limits.table_file = "scripts/heath.txt";
      ::testing::internal::CaptureStderr();
      if (c.passes) {
        EXPECT_NO_THROW(place_items(*w, table, 0, limits));
        EXPECT_EQ(w->statics.node_count(), base + kStored);
      } else {
        try {
          place_items(*w, table, 0, limits);
          ADD_FAILURE() << "no error past " << c.limits.in_map << " / " << c.limits.stored;
        } catch (const FatalError& e) {
          EXPECT_EQ(e.path(), "scripts/heath.txt");
        }
      }
      const std::string err = ::testing::internal::GetCapturedStderr();
      if (c.passes) {
        EXPECT_EQ(err, "");
        continue;
      }
      EXPECT_NE(err.find("scripts/heath.txt: error: "), std::string::npos) << err;
      // The pieces of the message in order; the count reached and the cell
      // depend on where the two halves stood.
      std::size_t at = 0;
      const std::string pieces = c.message;
      for (std::size_t from = 0; from <= pieces.size();) {
        const std::size_t bar = std::min(pieces.find('|', from), pieces.size());
        at = err.find(pieces.substr(from, bar - from), at);
        ASSERT_NE(at, std::string::npos) << pieces.substr(from, bar - from) << " in " << err;
        from = bar + 1;
      }
    }
  }
}

// A world's items.txt as its records read, each block written in step.
std::string in_step_text(const ItemTable& table) {
  std::string text = "the same records, written in step\n";
  for (const ItemBlock& block : table) {
    text += "/ a block\n" + number_text(block.colour, true) + "\n";
    for (const ItemChoice& choice : block.choices) {
      text += std::to_string(choice.weight);
      for (const ItemPart& p : choice.parts)
        text += " " + number_text(p.tile, true) + " " + std::to_string(p.z_offset) + " " +
                number_text(p.hue, true) + " " + std::to_string(p.dx) + " " + std::to_string(p.dy);
      text += " /\n";
    }
  }
  return text;
}

// A small world whose items.txt goes out of step at a block header over 98
// characters: what follows is read as a block of colour 000000 without
// choices (the header's rest holds no number), one of A0B070 and two more of
// 000000, which covers every cell of the map past
// the 256 x 128 bitmap. Their largest choices put down 5 tiles each, more
// than any colour read in step. The compile places them at factors 1000 and
// 0x7fffffff, and its files and console lines are those of the same records
// written in step.
TEST(ItemBound, AnOutOfStepTableCompilesAsItsRecordsWrittenInStep) {
  testing::TempDir out_of_step, in_step;
  testing::copy_example_world(out_of_step.path());
  ASSERT_EQ(testing::run_worldgen("--size 256 128 \"" + out_of_step.path().string() + "\""), 0);
  {
    std::ofstream items(out_of_step / "scripts" / "items.txt", std::ios::app);
    items << "/ the heath below the quarry, where the shepherds' paths meet the carters' road "
             "down to the mill by the ford\n"
             "0A0B070\n"
             "5 0E09 0 0 0 0 /shrub\n"
             "/ heath again\n"
             "0\n"
             "4 0E0A 0 0 0 0 0E0A 0 0 1 0 0E0A 0 0 2 0 0E0B 0 0 0 1 0E0B 0 0 1 1 /heather ring\n"
             "/ and the ford\n"
             "0\n"
             "2 0E0C 0 0 0 0 0E0C 3 0 0 1 0E0C 6 0 0 2 0E0C 9 0 0 3 0E0D 0 0 1 0 /reeds\n"
             "1 0E0E 0 0 0 0 /a stone\n";
  }
  const ItemTable read = read_item_table(out_of_step / "scripts");
  std::size_t blank_blocks = 0;
  for (const ItemBlock& b : read)
    blank_blocks += b.colour == 0 && b.out_of_step && !b.choices.empty();
  ASSERT_EQ(blank_blocks, 2u);
  fs::copy(out_of_step.path(), in_step.path(), fs::copy_options::recursive);
  in_step.write("scripts/items.txt", in_step_text(read));
  ASSERT_EQ(read_item_table(in_step / "scripts").size(), read.size());

  for (const char* statics : {"1", "2"}) {
    for (const char* factor : {"1000", "0x7fffffff"}) {
      SCOPED_TRACE(std::string("statics mode ") + statics + ", factor " + factor);
      const std::vector<std::string> args = {"compile", "--statics", statics, "--seed",
                                             "7",       "--factor",  factor};
      const testing::RunResult a = testing::run_terravel_with_args(out_of_step.path(), args);
      const testing::RunResult b = testing::run_terravel_with_args(in_step.path(), args);
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_NE(a.err.find("records were read out of step from here on, for colours"),
                std::string::npos)
          << a.err;
      EXPECT_EQ(a.out, b.out);
      for (const char* file : {"world.map", "statics.dat", "statics.idx", "statics.wsc"}) {
        if (!fs::exists(out_of_step / file) && !fs::exists(in_step / file)) continue;
        EXPECT_TRUE(testing::read_bytes(out_of_step / file) == testing::read_bytes(in_step / file))
            << file;
      }
    }
  }
}

// 1 MB of NUL bytes pasted into items.txt: an error at once, nothing written.
TEST(ItemBound, ANulTableEndsAtOnceWithAnError) {
  testing::TempDir dir;
  testing::copy_example_world(dir.path());
  ASSERT_EQ(testing::run_worldgen("--size 64 64 \"" + dir.path().string() + "\""), 0);
  {
    std::ofstream items(dir.path() / "scripts" / "items.txt", std::ios::app | std::ios::binary);
    items << std::string(1 << 20, '\0');
  }
  const testing::RunResult run =
      testing::run_terravel_with_args(dir.path(), {"compile", "--statics", "1"});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("scripts/items.txt:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a NUL byte"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "world.map"));
}

}  // namespace
}  // namespace terravel
