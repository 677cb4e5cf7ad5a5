// The extraction's second reading of the rule tables into the colour token
// table. The input is color_area.txt, color_coast.txt, color_mntn.txt,
// texture_area.txt and texture_smooth.txt, in this order, parted by the separator.

#include <array>
#include <string_view>

#include "scripts/colour_tokens.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array<std::string_view, 5> kTables = {"color_area.txt", "color_coast.txt",
                                                              "color_mntn.txt", "texture_area.txt",
                                                              "texture_smooth.txt"};
  const auto parts = fuzz::split_parts(fuzz::as_text(data, size), kTables.size());
  std::filesystem::path scripts;
  for (std::size_t i = 0; i < kTables.size(); ++i)
    scripts = fuzz::put_file("scripts/" + std::string(kTables[i]), parts[i]).parent_path();

  fuzz::run_reader([&] {
    static terravel::ColourTokens tokens;
    terravel::reset_colour_tokens(tokens);
    const std::int32_t records = terravel::read_colour_records(tokens, scripts);
    FUZZ_CHECK(records == static_cast<std::int32_t>(tokens.colour_records.size()));
    terravel::tokens_from_texture_area(tokens, records, scripts);
    terravel::tokens_from_texture_smooth(tokens, scripts);
  });
  return 0;
}
