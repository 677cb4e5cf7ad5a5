/*
 * Builds a ready-to-paint world folder and compiles it once, stopping with kExitTrouble at the
 * first stage that fails. The stages depend on their order: the map size is set before the
 * canvases are measured, the folders exist before files go into them, and the process moves into
 * the new folder before the relative file names are used. One settings builder feeds both the
 * settings file and the first compile, so the two agree. Nothing is removed after a failure, so a
 * partly made folder stays behind and a second run on it is refused as not empty.
 */
#include "app/tools/new_world.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/compile/incremental.h"
#include "app/world/palette.h"
#include "app/world/world_folder.h"
#include "app/world/world_settings.h"
#include "common/bmp.h"
#include "common/platform.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/world.h"
#include "output/safe_file.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;

// The deep sea of the example tables (scripts/color_coast.txt): a blank
// canvas is open water, and land is painted onto it.
constexpr std::uint32_t kSeaColour = 0x14306E;
// No change of the ground's altitude.
constexpr std::uint32_t kFlatGrey = 0x808080;

// An add-file's lines that start with '#' are notes; this one has no patches.
constexpr std::string_view kEmptyAddFile =
    "##########-Hand-made-cell-patches:-TILE(hex)-X-Y-Z-and-a-note-of-up-to-8-characters\n";

bool write_text(const fs::path& file, std::string_view text) {
  OutputFile out(file);
  out.write(text.data(), text.size());
  return out.commit();
}

// A 24-bit bitmap of the map's size in one colour.
bool write_canvas(const fs::path& file, std::uint32_t colour) {
  // BMP rows are padded to a multiple of four bytes: a width of 10 has 30 bytes of pixels in a row
  // of 32.
  const std::uint64_t row_bytes =
      common::bmp_row_bytes(static_cast<std::uint32_t>(map_width()), 24);
  common::BmpHeader header = common::bmp24_header(map_width(), map_height());
  header.image_size =
      static_cast<std::uint32_t>(row_bytes * static_cast<std::uint64_t>(map_height()));
  const auto header_bytes = common::encode_bmp_header(header);
  std::vector<std::uint8_t> row(row_bytes, 0);
  // Pixels are stored blue, green, red, so 0x14306E becomes 6E 30 14. The loop ends with the last
  // pixel and leaves the padding zero.
  for (std::size_t at = 0; at + 3 <= static_cast<std::size_t>(map_width()) * 3; at += 3) {
    row[at] = static_cast<std::uint8_t>(colour);
    row[at + 1] = static_cast<std::uint8_t>(colour >> 8);
    row[at + 2] = static_cast<std::uint8_t>(colour >> 16);
  }
  OutputFile out(file);
  out.write(header_bytes.data(), header_bytes.size());
  for (int y = 0; y < map_height(); ++y) out.write(row.data(), row.size());
  return out.commit();
}

// An empty size stays empty in the settings; the callers fall back to WorldSize{} where they need
// a real one.
WorldSettings new_world_settings(std::optional<WorldSize> size) {
  WorldSettings s;
  s.size = size;
  s.draws = DrawMode::local;
  s.seed = kNewWorldSeed;
  s.statics = 1;
  s.altitude_bitmap = true;
  s.factor = 1000;
  s.strict = false;
  return s;
}

}  // namespace

int run_new_world(const fs::path& folder, std::optional<WorldSize> size) {
  set_world_size(size.value_or(WorldSize{}));
  const std::string name = common::path_utf8(folder);
  std::error_code ec;
  // An empty folder is accepted. If its contents cannot be read, is_empty gives false and the
  // folder is refused too.
  if (fs::exists(folder, ec) && !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
    std::fflush(stdout);
    std::fprintf(stderr, "terravel: error: new: %s already exists and is not an empty folder\n",
                 name.c_str());
    return kExitTrouble;
  }
  // The test is on ec because create_directories also returns false, without an error, for a
  // folder that is already there.
  for (const fs::path& sub : {kBitmapsFolder, kScriptsFolder, kAddFile.parent_path()})
    if (fs::create_directories(folder / sub, ec); ec) {
      print_error(common::path_utf8(folder / sub), "cannot be made: " + ec.message());
      return kExitTrouble;
    }
  // From here on a relative `folder` would resolve inside itself, so only `name` is still used,
  // for messages.
  if (const std::error_code error = common::change_working_folder(folder)) {
    print_error(name, "cannot change to it: " + error.message());
    return kExitTrouble;
  }
  bool written = true;
  // The write stands left of && so that it runs even after an earlier one failed; one failure
  // still leaves `written` false.
  for (const WorldFile& f : example_tables()) written = write_text(f.name, f.text) && written;
  written = write_text(kAddFile, kEmptyAddFile) && written;
  written = write_text(kWorldSettingsFile, format_settings(new_world_settings(size))) && written;
  written = write_canvas(kBitmapsFolder / "karte.bmp", kSeaColour) && written;
  written = write_canvas(kBitmapsFolder / "mapz.bmp", kFlatGrey) && written;
  if (!written) return kExitTrouble;
  PaletteOptions palette;
  palette.quiet = true;
  if (run_palette(palette) != kExitOk) return kExitTrouble;
  std::printf(
      "made a new world in %s: config.dat, %s, palette.gpl, the rule tables in scripts/, an\n"
      "add-file without patches, and canvases of %d x %d pixels: bmp/karte.bmp all deep sea,\n"
      "bmp/mapz.bmp grey 128 (no change of altitude)\n",
      name.c_str(), kWorldSettingsFile.generic_string().c_str(), map_width(), map_height());
  // Flushed before standard output is silenced, so the text above is already out.
  std::fflush(stdout);

  IncrementalResult result;
  {
    // Silence lasts until this block ends; `result` is declared outside it to be read afterwards.
    QuietConsole silenced(QuietConsole::kStdout);
    IncrementalFlags flags;
    flags.settings = new_world_settings(size);
    auto world = make_world(size.value_or(WorldSize{}));
    result = run_incremental_compile(*world, flags);
  }
  // Any outcome but compiled counts as failure here, up_to_date included.
  if (result.outcome != IncrementalResult::Outcome::compiled) {
    warn("new: the first compile failed: " + result.message);
    return kExitTrouble;
  }
  std::printf(
      "compiled it once (local draws, seed %u, factor 1000): the map file, the statics files\n"
      "and bmp/mapz_xxl.bmp\n"
      "next: paint bmp/karte.bmp with the colours of palette.gpl, then run\n"
      "  cd %s && terravel watch\n",
      kNewWorldSeed, name.c_str());
  return kExitOk;
}

}  // namespace terravel
