// The world's state file (.terravel-made): what it reads is in range, and
// writes and reads back the same.

#include "app/world_state.h"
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
    FUZZ_CHECK(b->blocks.size() == static_cast<std::size_t>(b->blocks_x) *
                                       static_cast<std::size_t>(b->blocks_y));
  // What it read, written again, reads back the same.
  const std::string text = terravel::format_state(*state);
  const auto again_file = fuzz::put_file("again/.terravel-made", text);
  const std::optional<terravel::WorldState> again = terravel::read_state(again_file, error);
  FUZZ_CHECK(again);
  FUZZ_CHECK(terravel::format_state(*again) == text);
  // Compared with itself, nothing changed but what an older state cannot tell.
  const terravel::InputChanges same = terravel::compare_inputs(*state, *state);
  FUZZ_CHECK(same.any() == state->outdated_prints);
  (void)terravel::answers_from_state(*state);
  return 0;
}
