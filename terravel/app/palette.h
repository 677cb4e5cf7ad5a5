#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terravel {

// A colour that a painter may use, with the name a palette shows for it.
struct NamedColour {
  std::uint32_t colour = 0;  // 0xRRGGBB
  std::int32_t group = 0;
  std::string name;
};

// The distinct colours of the world's colour tables (scripts/color_area.txt,
// color_coast.txt, then color_mntn.txt with the mountains' tops), first
// appearance first. Each is named by the words behind its record (or the title
// of its mountain) and the title of its texture group in texture_area.txt.
std::vector<NamedColour> world_colours();

enum class PaletteFormat { gpl, act, txt };

// The palette file's bytes. An .act file holds at most 256 colours: the rest
// are left out (the caller says so).
std::string palette_text(const std::vector<NamedColour>& colours, PaletteFormat format,
                         const std::string& title);

struct PaletteOptions {
  PaletteFormat format = PaletteFormat::gpl;
  std::string output;  // "" for palette.FORMAT in the world folder, "-" for standard output
  bool quiet = false;
};

// `terravel palette`: writes the palette file; the exit status.
int run_palette(const PaletteOptions& options);

}  // namespace terravel
