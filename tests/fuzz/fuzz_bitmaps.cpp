// Loading karte and mapz into the grids, and reading karte's rows as the
// fingerprints and the check do. The input is karte, then the separator and
// mapz; without a separator mapz is a copy of karte. A part that begins as a
// PNG does is named .png, so that the names' fallback is taken too.

#include <filesystem>
#include <string>

#include "stages/bitmaps.h"
#include "terravel_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto parts = fuzz::split_parts(input, 2);
  const bool one_file = parts[0].size() == input.size();
  auto name = [](const char* stem, std::string_view part) {
    const bool png = part.starts_with("\x89PNG");
    // The other name goes: both there is a refusal before any reading.
    std::error_code ec;
    std::filesystem::remove(
        fuzz::put_file(std::string("bmp/") + stem + (png ? ".bmp" : ".png"), ""), ec);
    return std::string("bmp/") + stem + (png ? ".png" : ".bmp");
  };
  const std::string_view mapz = one_file ? parts[0] : parts[1];
  const auto bmp_dir = fuzz::put_file(name("karte", parts[0]), parts[0]).parent_path();
  fuzz::put_file(name("mapz", mapz), mapz);
  fuzz::run_reader([&] { terravel::load_bitmaps(fuzz::shared_world(), bmp_dir); });
  fuzz::run_reader([&] {
    terravel::read_bitmap_rows(terravel::picture_path(bmp_dir, "karte"),
                               [](int, const std::uint8_t*, int) {});
  });
  return 0;
}
