#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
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
// `root`: the world's folder.
std::vector<NamedColour> world_colours(const std::filesystem::path& root = {});

// The names the tables give to what a map shows by number: each texture
// group's title in texture_area.txt, and each item tile's words behind its
// record in items.txt ("/bush"), the first record that names a tile. Tables
// that cannot be read name nothing. `root`: the world's folder.
struct TableNames {
  std::map<std::int32_t, std::string> groups;
  std::map<std::uint16_t, std::string> items;
};
TableNames table_names(const std::filesystem::path& root = {});

// Every name a world's tables give, for the texts that show numbers (the
// viewer, explain, diff): the palette's colours, the titles and words of
// table_names, and the texture group of each tile id.
struct WorldNames {
  std::vector<NamedColour> colours;
  TableNames tables;
  std::unordered_map<std::uint16_t, std::int32_t> tile_groups;

  // Null where the tables give no name.
  const std::string* colour_name(std::uint32_t colour) const;
  const std::string* group_name(std::int32_t group) const;
  const std::string* item_name(std::uint16_t tile) const;
  // The title of the texture group that holds the tile.
  const std::string* tile_name(std::uint16_t tile) const;
};
// Reads them from the tables of the world in `root` without a word on the
// console (the readers' findings are for the compile and check); a table
// that cannot be read names nothing.
WorldNames world_names(const std::filesystem::path& root = {});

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
