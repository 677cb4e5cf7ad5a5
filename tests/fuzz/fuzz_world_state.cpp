// The world's state file (.terravel-made): what it reads is in range, and
// writes and reads back the same.

#include "app/compile/world_state.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::put_file(".terravel-made", fuzz::as_text(data, size));
  std::string error;
  const std::optional<terravel::WorldState> state = terravel::read_state(file, error);
  if (!state) {
    FUZZ_CHECK(error.rfind(file.generic_string() + ":", 0) == 0);
    return 0;
  }
  const terravel::Rect& r = state->rect;
  FUZZ_CHECK(0 <= r.min_x && r.min_x <= r.max_x && r.max_x <= terravel::kMapWidth);
  FUZZ_CHECK(0 <= r.min_y && r.min_y <= r.max_y && r.max_y <= terravel::kMapHeight);
  for (const terravel::BitmapPrint* b : {&state->karte, &state->mapz})
    FUZZ_CHECK(b->blocks.size() ==
               static_cast<std::size_t>(b->blocks_x) * static_cast<std::size_t>(b->blocks_y));
  // What it read, written again, reads back the same.
  const std::string text = terravel::format_state(*state);
  const auto again_file = fuzz::put_file("again/.terravel-made", text);
  const std::optional<terravel::WorldState> again = terravel::read_state(again_file, error);
  FUZZ_CHECK(again);
  FUZZ_CHECK(terravel::format_state(*again) == text);
  // Every block of the bitmaps changed: the cells they give lie in the map.
  terravel::WorldState changed = *state;
  for (terravel::BitmapPrint* b : {&changed.karte, &changed.mapz})
    for (std::uint64_t& h : b->blocks) h = ~h;
  const terravel::InputChanges changes = terravel::compare_inputs(*state, changed);
  for (const auto* rects : {&changes.karte, &changes.mapz})
    for (const terravel::Rect& c : *rects)
      FUZZ_CHECK(0 <= c.min_x && c.min_x < c.max_x && c.max_x <= terravel::kMapWidth &&
                 0 <= c.min_y && c.min_y < c.max_y && c.max_y <= terravel::kMapHeight);
  (void)changes.summary();
  (void)terravel::answers_from_state(*state);
  return 0;
}
