// The extraction's second reading of the rule tables into the colour token
// table. The input is color_area.txt, color_coast.txt, color_mntn.txt,
// texture_area.txt and texture_smooth.txt, in this order, parted by the separator.

#include "scripts/colour_tokens.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 5);
  const terravel::ColourTokenTexts texts = {{parts[0], "scripts/color_area.txt"},
                                            {parts[1], "scripts/color_coast.txt"},
                                            {parts[2], "scripts/color_mntn.txt"},
                                            {parts[3], "scripts/texture_area.txt"},
                                            {parts[4], "scripts/texture_smooth.txt"}};
  fuzz::run_reader([&] {
    static terravel::ColourTokens tokens;
    terravel::read_colour_tokens(tokens, texts);
  });
  return 0;
}
