#pragma once

// The stages of a compile, in the order they run: the one list that names
// them. TraceStage, the names explain prints and keys its JSON by, the
// `--timings` rows of the compile and the check of the local-draw numbers are
// all made from it. How far each stage reads and writes is in stages/reach.h.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/random.h"

// X(KEY, WORDS, TIMING, DRAW) for each stage, in the order they run:
//  - KEY: its name in code and its key in explain's JSON;
//  - WORDS: its name in explain's text;
//  - TIMING: the `--timings` row its work is counted in (the stages of one
//    pass share the pass's row);
//  - DRAW: the DrawStage its local draws are taken under (core/random.h; the
//    numbers are pinned, new ones appended), kNoDraw for a stage that draws
//    nothing.
#define TERRAVEL_STAGES(X)                                                               \
  X(coast_marking, "coast marking", "loading bitmaps, coast marking", kNoDraw)           \
  X(conversion, "colour conversion", "converting", DrawStage::conversion)                \
  X(mountains, "mountains", "mountains", DrawStage::mountains)                           \
  X(mountain_tops, "mountain tops", "mountains", DrawStage::mountain_tops)               \
  X(coast, "coast transitions", "coasts and crossings", DrawStage::coast)                \
  X(texture, "texture smoothing", "coasts and crossings", DrawStage::texture)            \
  X(cliffs, "cliffs", "coasts and crossings", DrawStage::cliffs)                         \
  X(item_smoothing, "item smoothing", "coasts and crossings", DrawStage::item_smoothing) \
  X(altitude_merge, "altitude merge", "altitude merge", DrawStage::altitude_merge)       \
  X(items, "item placement", "items", DrawStage::items)                                  \
  X(add_file, "add-file", "add-file", kNoDraw)                                           \
  X(map_writer, "map writer", "writing the map file", DrawStage::map_writer)

namespace terravel {

// The draw stage of a stage that draws nothing.
inline constexpr DrawStage kNoDraw{};

// The stages as a trace names them, in the order they run.
enum class TraceStage : std::uint8_t {
#define TERRAVEL_STAGE_ENUM(key, words, timing, draw) key,
  TERRAVEL_STAGES(TERRAVEL_STAGE_ENUM)
#undef TERRAVEL_STAGE_ENUM
};

struct StageInfo {
  TraceStage stage;
  const char* key;
  const char* words;
  const char* timing;
  DrawStage draw;
};

inline constexpr StageInfo kStages[] = {
#define TERRAVEL_STAGE_INFO(key, words, timing, draw) {TraceStage::key, #key, words, timing, draw},
    TERRAVEL_STAGES(TERRAVEL_STAGE_INFO)
#undef TERRAVEL_STAGE_INFO
};
inline constexpr std::size_t kStageCount = std::size(kStages);

constexpr const StageInfo& stage_info(TraceStage stage) {
  return kStages[static_cast<std::size_t>(stage)];
}
constexpr const char* stage_key(TraceStage stage) { return stage_info(stage).key; }
constexpr const char* stage_words(TraceStage stage) { return stage_info(stage).words; }
constexpr const char* stage_timing(TraceStage stage) { return stage_info(stage).timing; }
constexpr DrawStage stage_draw(TraceStage stage) { return stage_info(stage).draw; }

namespace stage_list_checks {

// Every draw number from 1 to the last one is some stage's, and no number two
// stages': a DrawStage left out of the list, or one shared, fails here.
constexpr bool draws_complete() {
  constexpr auto last = static_cast<int>(DrawStage::end_) - 1;
  for (int n = 1; n <= last; ++n) {
    int owners = 0;
    for (const StageInfo& s : kStages) owners += static_cast<int>(s.draw) == n ? 1 : 0;
    if (owners != 1) return false;
  }
  for (const StageInfo& s : kStages)
    if (static_cast<int>(s.draw) > last) return false;
  return true;
}
static_assert(draws_complete(), "each DrawStage belongs to exactly one stage of the list");

constexpr bool keys_distinct() {
  for (std::size_t i = 0; i < kStageCount; ++i) {
    if (static_cast<std::size_t>(kStages[i].stage) != i) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (std::string_view(kStages[i].key) == kStages[j].key ||
          std::string_view(kStages[i].words) == kStages[j].words)
        return false;
  }
  return true;
}
static_assert(keys_distinct(), "each stage has its own key and words");

}  // namespace stage_list_checks

}  // namespace terravel
