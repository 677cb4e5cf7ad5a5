#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "app/tools/explain.h"
#include "stages/stage_list.h"

using namespace terravel;

namespace {

// The stages as the outside sees them: explain's JSON key and words, and the
// number local draws hash. All three are public (a saved explain report, a
// world compiled with local draws), so a stage left out, renamed or
// renumbered fails here. That every DrawStage has its stage is checked where
// the list is made.
struct Expected {
  const char* key;
  const char* words;
  int draw;  // 0: draws nothing
};
constexpr Expected kExpected[] = {
    {"coast_marking", "coast marking", 0},
    {"conversion", "colour conversion", 1},
    {"mountains", "mountains", 2},
    {"mountain_tops", "mountain tops", 3},
    {"coast", "coast transitions", 4},
    {"texture", "texture smoothing", 5},
    {"cliffs", "cliffs", 6},
    {"item_smoothing", "item smoothing", 7},
    {"altitude_merge", "altitude merge", 8},
    {"items", "item placement", 9},
    {"add_file", "add-file", 0},
    {"map_writer", "map writer", 10},
};

TEST(StageList, EveryStageKeepsItsKeyWordsAndDrawNumber) {
  ASSERT_EQ(kStageCount, std::size(kExpected));
  for (std::size_t i = 0; i < kStageCount; ++i) {
    const auto stage = static_cast<TraceStage>(i);
    SCOPED_TRACE(kExpected[i].key);
    EXPECT_EQ(std::string(trace_stage_key(stage)), kExpected[i].key);
    EXPECT_EQ(std::string(trace_stage_name(stage)), kExpected[i].words);
    EXPECT_EQ(static_cast<int>(stage_draw(stage)), kExpected[i].draw);
  }
}

}  // namespace
