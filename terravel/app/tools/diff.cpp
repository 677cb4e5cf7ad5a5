/*
 * Compares two worlds cell by cell and reports the differences as text or JSON, with an image of
 * them on request. run_diff finds the files, sets the process's world size from the two maps and
 * reads the items if both worlds hold the same kind. compare_worlds then sets flags per cell and
 * derives the counts, the changed area and the tile pairs from the same pass over the maps and
 * those flags. The printers and the image writer work from that result. The size must be set
 * before maps or items are read, because block counts and record offsets follow it.
 */
#include "app/tools/diff.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/world/palette.h"
#include "app/world/world_folder.h"
#include "common/platform.h"
#include "core/config.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/progress.h"
#include "extract/map_reader.h"
#include "output/bitmap_writer.h"
#include "output/map_file.h"
#include "output/safe_file.h"
#include "scripts/colour_tokens.h"
#include "scripts/tables.h"
#include "stages/bitmaps.h"

namespace terravel {

namespace {

namespace fs = std::filesystem;

// Follows the world size of the process, so the total is right once use_size_of() has run.
std::size_t block_count() {
  return static_cast<std::size_t>(blocks_x()) * static_cast<std::size_t>(blocks_y());
}

constexpr std::int32_t kTileColour = 0xFF0000;      // red
constexpr std::int32_t kAltitudeColour = 0xFFFF00;  // yellow
constexpr std::int32_t kItemsColour = 0xFF00FF;     // magenta

// Leaves out the position: compare_block_items has already matched the items by cell.
bool same_item(const StaticItem& a, const StaticItem& b) {
  return a.tile == b.tile && a.z == b.z && a.hue == b.hue;
}

// The items of one block ordered by cell (y outer, x inner), each cell's items
// in their order.
void by_cell(std::span<const PlacedItem> block, std::vector<PlacedItem>& out) {
  // assign() reuses the memory `out` holds from an earlier block.
  out.assign(block.begin(), block.end());
  // Stable, because the order of items within a cell is part of the comparison. The key is the
  // cell's place in its block: x 10, y 3 gives 3 * 8 + 2 = 26.
  std::stable_sort(out.begin(), out.end(), [](const PlacedItem& a, const PlacedItem& b) {
    return (a.y % 8) * 8 + a.x % 8 < (b.y % 8) * 8 + b.x % 8;
  });
}

// Marks the cells of one block whose item lists differ.
void compare_block_items(std::span<const PlacedItem> old_block,
                         std::span<const PlacedItem> new_block, int x0, int y0,
                         std::vector<std::uint8_t>& flags) {
  // Kept between calls, so that a comparison of many blocks does not allocate two lists for each
  // of them.
  static thread_local std::vector<PlacedItem> a, b;
  by_cell(old_block, a);
  by_cell(new_block, b);
  // Both lists are sorted in the order the loops visit the cells, so i and j just move forward.
  // This relies on the items lying inside the block at x0, y0: one from elsewhere would stop its
  // cursor for the rest of the block.
  std::size_t i = 0, j = 0;
  for (int cy = 0; cy < 8; ++cy) {
    for (int cx = 0; cx < 8; ++cx) {
      const int x = x0 + cx, y = y0 + cy;
      const std::size_t i0 = i, j0 = j;
      while (i < a.size() && a[i].x == x && a[i].y == y) ++i;
      while (j < b.size() && b[j].x == x && b[j].y == y) ++j;
      // Lists of different length differ without a look at the items. The same items in another
      // order within the cell count as a change too.
      bool same = i - i0 == j - j0;
      for (std::size_t k = 0; same && k < i - i0; ++k)
        same = same_item(a[i0 + k].item, b[j0 + k].item);
      if (!same)
        flags[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height()) +
              static_cast<std::size_t>(y)] |= WorldDiff::kItems;
    }
  }
}

// A relative path in config.dat is taken from the world's folder, not from the current one, so two
// worlds can be compared from anywhere.
fs::path in_folder(const fs::path& folder, const std::string& path) {
  const fs::path p = common::utf8_path(path);
  return p.is_absolute() ? p : folder / p;
}

}  // namespace

// The map and statics paths come from the world's config.dat; the item script and the rule tables
// have fixed places in the folder. A config.dat that cannot be read throws, which run_diff reports
// as an error.
WorldPaths world_paths(const fs::path& folder) {
  Config config;
  if (!read_config_paths(folder / kConfigFile, config))
    throw WorldFileError(common::path_utf8(folder / kConfigFile) + ": cannot be read");
  return {in_folder(folder, config.map_path), in_folder(folder, config.statics_index_path),
          in_folder(folder, config.statics_data_path), folder / kWorldItemScript,
          folder / kScriptsFolder};
}

namespace {

// Every file of the worlds compared, which the image must not replace: what
// they hold and what they were compiled from.
std::vector<fs::path> diff_inputs(const DiffArguments& args) {
  if (!args.folders)
    return {args.old_world, args.new_world, args.old_index,
            args.old_data,  args.new_index, args.new_data};
  std::vector<fs::path> inputs;
  // Reads the config.dat of both worlds, so a folder without a readable one fails here, before
  // anything is compared.
  for (const fs::path& folder : {args.old_world, args.new_world}) {
    const WorldPaths w = world_paths(folder);
    inputs.insert(inputs.end(), {w.map, w.index, w.data, w.script});
    const std::vector<fs::path> sources = world_input_paths(folder);
    inputs.insert(inputs.end(), sources.begin(), sources.end());
  }
  return inputs;
}

// With the error code, a path that is missing or cannot be examined gives false instead of an
// exception.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// What a world folder holds of its items, for a message: "statics files",
// "statics.wsc", "only PATH" for a part of them, or a file that is not a
// regular file; empty when none of the files lies there.
std::string items_held(const WorldPaths& w) {
  // A full pair of statics files comes before the script, the same preference run_diff has.
  if (is_file(w.index) && is_file(w.data)) return "statics files";
  if (is_file(w.script)) return kWorldItemScript.generic_string();
  std::error_code ec;
  // Looks at the link itself, so a symbolic link that leads nowhere counts as there. is_file()
  // follows the link and says no, and the loop below names it.
  auto there = [&](const fs::path& p) { return fs::exists(fs::symlink_status(p, ec)); };
  for (const fs::path& p : {w.index, w.data, w.script})
    if (there(p) && !is_file(p)) return common::path_utf8(p) + ", which is not a regular file";
  // What is still there is a regular file, and neither the pair nor the script was complete: it is
  // one half of the statics files.
  for (const fs::path& p : {w.index, w.data, w.script})
    if (there(p)) return "only " + common::path_utf8(p);
  return "";
}

std::string describe_items(const fs::path& folder, const WorldPaths& w) {
  const std::string held = items_held(w);
  return common::path_utf8(folder) + (held.empty() ? " holds none of them" : " holds " + held);
}

// One missing table is enough to fall back to the grey image, as the colours are read from the
// whole set.
bool has_colour_tables(const fs::path& scripts) {
  for (const fs::path& table : table_paths(scripts, kColourExtraction))
    if (!is_file(table)) return false;
  return true;
}

// Scales each 8-bit channel to two fifths, rounded down: 0xFF becomes 255 * 2 / 5 = 102, so white
// turns into 0x666666. No channel gets above 102, which keeps the marks, with their channels at
// 255, distinct.
std::int32_t dimmed(std::int32_t colour) {
  std::int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= (((colour >> shift) & 0xFF) * 2 / 5) << shift;
  return out;
}

// Unchanged cells dimmed in the new map's extracted colours (or its altitudes
// in grey when the new world has no colour tables), changed cells bright.
void write_diff_image(const WorldDiff& diff, const fs::path& new_map, const fs::path& scripts,
                      const fs::path& image, bool verbose) {
  auto world = std::make_unique<World>();
  // The readers print progress lines, which must not mix with the report.
  QuietConsole progress(verbose ? QuietConsole::kToStderr : QuietConsole::kStdout);
  const bool colours = has_colour_tables(scripts);
  // Stays as constructed when there are no colour tables. The map is read through it all the same,
  // because the grey image needs the altitudes.
  ColourTokens tokens;
  if (colours) read_colour_tokens(tokens, scripts);
  if (!read_map_file(*world, tokens, new_map))
    throw WorldFileError(common::path_utf8(new_map) + ": cannot be read");
  // Has to come before the loop, which paints the marks over the colours in karte.
  if (colours) compensate_coasts(*world, tokens);
  for (int x = 0; x < map_width(); ++x) {
    std::int32_t* karte = world->karte.column(x);
    for (int y = 0; y < map_height(); ++y) {
      const std::uint8_t f = diff.flags(x, y);
      // A cell gets one colour, with the tile before the altitude and the altitude before the
      // items: a cell with a new tile and new items is red.
      if (f & WorldDiff::kTile)
        karte[y] = kTileColour;
      else if (f & WorldDiff::kAltitude)
        karte[y] = kAltitudeColour;
      else if (f & WorldDiff::kItems)
        karte[y] = kItemsColour;
      else if (colours)
        karte[y] = dimmed(karte[y]);
      else  // z holds the altitude byte 0..255; grey level of the signed altitude
        karte[y] = dimmed(
            static_cast<std::int32_t>(altitude_pixel(static_cast<std::int8_t>(world->z.at(x, y)))));
    }
  }
  write_bitmap(*world, image, kBitmapColour);
}

}  // namespace

// The maps' lengths are not checked here: both must hold a record for each cell compared, in the
// layout of the current world size. Null items on either side leave the items out.
WorldDiff compare_worlds(std::span<const std::uint8_t> old_map,
                         std::span<const std::uint8_t> new_map, const WorldItems* old_items,
                         const WorldItems* new_items, int block_columns, int block_rows) {
  // At least one block and at most the whole world: 0 columns still gives a width of 8 cells.
  const int width = 8 * std::clamp(block_columns, 1, blocks_x());
  const int height = 8 * std::clamp(block_rows, 1, blocks_y());
  WorldDiff d;
  // Columns keep the full map height even when fewer rows are compared, so that the index x *
  // map_height() + y holds here and in compare_block_items alike.
  d.cell_flags.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(map_height()), 0);
  std::unordered_map<std::uint32_t, std::int64_t> pairs;
  for (int x = 0; x < width; ++x) {
    std::uint8_t* flags =
        &d.cell_flags[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height())];
    for (int y = 0; y < height; ++y) {
      const std::size_t at = map_record_offset(x, y);
      // The tile is stored low byte first and the altitude is the third byte: A8 00 05 is tile
      // 0x00A8 with altitude byte 5.
      const std::uint16_t a = static_cast<std::uint16_t>(old_map[at] | old_map[at + 1] << 8);
      const std::uint16_t b = static_cast<std::uint16_t>(new_map[at] | new_map[at + 1] << 8);
      if (a != b) {
        flags[y] |= WorldDiff::kTile;
        // Old tile in the high half, new tile in the low half: 0x0003 to 0x00A8 counts under
        // 0x000300A8. The direction matters, so the reverse change has its own entry.
        ++pairs[static_cast<std::uint32_t>(a) << 16 | b];
      }
      if (old_map[at + 2] != new_map[at + 2]) flags[y] |= WorldDiff::kAltitude;
    }
  }
  if (old_items && new_items) {
    d.items_compared = true;
    // Blocks are numbered down the columns. With 512 block rows, block 1030 is column 2, row 6,
    // and starts at x 16, y 48. The bound cuts off the columns not compared; the rows need the
    // test inside.
    for (std::size_t b = 0;
         b < static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(blocks_y()); ++b) {
      if (b % static_cast<std::size_t>(blocks_y()) >= static_cast<std::size_t>(height / 8))
        continue;
      const auto a = old_items->block(b), n = new_items->block(b);
      if (a.empty() && n.empty()) continue;
      compare_block_items(a, n, static_cast<int>(b / static_cast<std::size_t>(blocks_y())) * 8,
                          static_cast<int>(b % static_cast<std::size_t>(blocks_y())) * 8,
                          d.cell_flags);
    }
  }

  // Starts inside out, so that the first changed cell sets all four bounds.
  Rect area{map_width(), map_height(), 0, 0};
  // One mark per block, so a block with many changed cells is counted once.
  std::vector<bool> block_changed(static_cast<std::size_t>(width / 8) *
                                  static_cast<std::size_t>(blocks_y()));
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* flags =
        &d.cell_flags[static_cast<std::size_t>(x) * static_cast<std::size_t>(map_height())];
    for (int y = 0; y < height; ++y) {
      if (!flags[y]) continue;
      // The kinds are counted separately: a cell with another tile and another altitude adds one
      // to both.
      d.tiles += (flags[y] & WorldDiff::kTile) != 0;
      d.altitudes += (flags[y] & WorldDiff::kAltitude) != 0;
      d.items += (flags[y] & WorldDiff::kItems) != 0;
      area.include(x, y);
      block_changed[static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
                    static_cast<std::size_t>(y / 8)] = true;
    }
  }
  d.blocks = std::count(block_changed.begin(), block_changed.end(), true);
  // Without a changed cell max_x is still 0 and the area stays absent, which the printers show as
  // no change.
  if (area.max_x > 0) d.area = area;

  for (const auto& [key, cells] : pairs)
    d.tile_changes.push_back(
        {static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF), cells});
  // The map yields its pairs in no fixed order. Ties in the cell count are settled by the old and
  // then the new tile, so the same worlds give the same report.
  std::sort(d.tile_changes.begin(), d.tile_changes.end(),
            [](const WorldDiff::TileChange& a, const WorldDiff::TileChange& b) {
              if (a.cells != b.cells) return a.cells > b.cells;
              return a.from != b.from ? a.from < b.from : a.to < b.to;
            });
  return d;
}

namespace {

// Null without a table of names; the printers take null as a tile without a name.
const std::string* tile_name(const WorldNames* names, std::uint16_t tile) {
  return names ? names->tile_name(tile) : nullptr;
}

}  // namespace

void print_world_diff(const WorldDiff& d, std::FILE* out, std::size_t top,
                      const WorldNames* names) {
  std::fprintf(out, "Cells with another tile:     %lld\n", static_cast<long long>(d.tiles));
  std::fprintf(out, "Cells with another altitude: %lld\n", static_cast<long long>(d.altitudes));
  if (d.items_compared)
    std::fprintf(out, "Cells with other items:      %lld\n", static_cast<long long>(d.items));
  else
    std::fputs("Cells with other items:      not compared\n", out);
  // The total is that of the whole world, even if compare_worlds was given fewer blocks.
  std::fprintf(out, "Blocks affected:             %lld of %zu\n", static_cast<long long>(d.blocks),
               block_count());
  if (!d.tile_changes.empty()) {
    std::fputs("Largest tile changes (old -> new: cells):\n", out);
    for (std::size_t i = 0; i < d.tile_changes.size() && i < top; ++i) {
      const auto& c = d.tile_changes[i];
      // Returns a string by value; the temporaries last until fprintf has returned, so their
      // c_str() pointers hold.
      const auto named = [&](std::uint16_t tile) {
        const std::string* name = tile_name(names, tile);
        return name ? " (" + *name + ")" : std::string();
      };
      std::fprintf(out, "  %04X%s -> %04X%s: %lld\n", c.from, named(c.from).c_str(), c.to,
                   named(c.to).c_str(), static_cast<long long>(c.cells));
    }
  }
  // Worlds are called identical only if their items were compared as well.
  if (d.area)
    std::fprintf(out, "Changed area (MINX MINY MAXX MAXY): %d %d %d %d\n", d.area->min_x,
                 d.area->min_y, d.area->max_x, d.area->max_y);
  else if (d.items_compared)
    std::fputs("The worlds are identical.\n", out);
  else
    std::fputs("The maps are identical; the items were not compared.\n", out);
  std::fflush(out);
}

// `top` shortens the list of tile changes but not the counts, which cover all cells compared.
void print_world_diff_json(const WorldDiff& d, std::FILE* out, std::size_t top,
                           const WorldNames* names) {
  auto number = [](std::int64_t n) { return std::to_string(n); };
  // Items that were not compared are null, to tell them from a count of 0.
  std::string text = "{\"tiles\": " + number(d.tiles) + ", \"altitudes\": " + number(d.altitudes) +
                     ", \"items\": " + (d.items_compared ? number(d.items) : "null") +
                     ", \"blocks\": " + number(d.blocks) +
                     ", \"blocks_total\": " + number(static_cast<std::int64_t>(block_count())) +
                     ",\n \"tile_changes\": [";
  // Four hex digits and the closing NUL fit, as a tile has 16 bits.
  char tile[8];
  for (std::size_t i = 0; i < d.tile_changes.size() && i < top; ++i) {
    const auto& c = d.tile_changes[i];
    text += i ? ", " : "";
    std::snprintf(tile, sizeof tile, "%04X", c.from);
    text += "{\"from\": " + json_string(tile);
    std::snprintf(tile, sizeof tile, "%04X", c.to);
    text += ", \"to\": " + json_string(tile) + ", \"cells\": " + number(c.cells);
    // With a table of names both fields are written, null for a tile it does not name; without one
    // they are left out.
    if (names) {
      const std::string *from = tile_name(names, c.from), *to = tile_name(names, c.to);
      text += std::string(", \"from_name\": ") + (from ? json_string(*from) : "null") +
              ", \"to_name\": " + (to ? json_string(*to) : "null");
    }
    text += "}";
  }
  text += "],\n \"area\": ";
  if (d.area)
    text += "{\"min_x\": " + number(d.area->min_x) + ", \"min_y\": " + number(d.area->min_y) +
            ", \"max_x\": " + number(d.area->max_x) + ", \"max_y\": " + number(d.area->max_y) + "}";
  else
    text += "null";
  text += std::string(", \"identical\": ") + (d.identical() ? "true" : "false") + "}\n";
  // fputs, not fprintf: a name in the text may hold a percent sign.
  std::fputs(text.c_str(), out);
  std::fflush(out);
}

namespace {

// The size of the world whose map file is `map`: this world's size when the
// length is its map file's, else the one the length gives; nothing when the
// file is missing (its reader says so) or fits no size.
std::optional<WorldSize> map_world_size(const fs::path& map) {
  std::error_code ec;
  const std::uintmax_t bytes = fs::file_size(map, ec);
  if (ec) return std::nullopt;
  if (bytes == map_file_bytes()) return world_size();
  return world_size_of_map(bytes);
}

// Both worlds' size becomes the process's; worlds of two sizes are an error.
void use_size_of(const fs::path& old_map, const fs::path& new_map) {
  // If either size is unknown the process's size stays as it is, and the reading of the files that
  // follows has to report the fault.
  const std::optional<WorldSize> a = map_world_size(old_map), b = map_world_size(new_map);
  if (a && b && *a != *b)
    throw WorldFileError(common::path_utf8(old_map) + " is the map of a " + a->text() +
                         " world and " + common::path_utf8(new_map) + " of a " + b->text() +
                         " world: worlds of different sizes cannot be compared");
  if (a && b) set_world_size(*a);
}

}  // namespace

// The status is kDiffSame, kDiffDiffers or kDiffError; the file and table errors caught below end
// in the last one.
int run_diff(const DiffArguments& args) {
  try {
    // Checked before the comparison, so that an image path that would replace an input stops the
    // command early.
    if (!args.image.empty() &&
        !outputs_may_be_written({{args.image, "the image of the changes", "--image"}},
                                diff_inputs(args)))
      return kDiffError;
    fs::path old_map = args.old_world, new_map = args.new_world, scripts = kScriptsFolder;
    std::unique_ptr<WorldItems> old_items, new_items;
    if (args.folders) {
      const WorldPaths a = world_paths(args.old_world);
      const WorldPaths b = world_paths(args.new_world);
      old_map = a.map;
      new_map = b.map;
      // The item readers below and the comparison count blocks by this size, so it is set first.
      use_size_of(old_map, new_map);
      scripts = b.scripts;
      // Both worlds must hold the same kind. Statics files on one side and a script on the other
      // end in the error below.
      if (is_file(a.index) && is_file(a.data) && is_file(b.index) && is_file(b.data)) {
        old_items = std::make_unique<WorldItems>(read_statics_files(a.index, a.data));
        new_items = std::make_unique<WorldItems>(read_statics_files(b.index, b.data));
      } else if (is_file(a.script) && is_file(b.script)) {
        old_items = std::make_unique<WorldItems>(read_world_item_script(a.script));
        new_items = std::make_unique<WorldItems>(read_world_item_script(b.script));
      } else if (!items_held(a).empty() || !items_held(b).empty()) {
        // One world lost what the other holds: "identical" would be a guess.
        warn("diff: the items cannot be compared: " + describe_items(args.old_world, a) + ", " +
             describe_items(args.new_world, b));
        return kDiffError;
      } else {
        // The item pointers stay null and the maps alone are compared.
        warn("diff: neither world holds statics files or statics.wsc; items are not compared");
      }
    } else if (args.statics) {
      use_size_of(old_map, new_map);
      old_items = std::make_unique<WorldItems>(read_statics_files(args.old_index, args.old_data));
      new_items = std::make_unique<WorldItems>(read_statics_files(args.new_index, args.new_data));
    }
    if (!args.folders && !args.statics) use_size_of(old_map, new_map);
    const FileImage old_image = read_map_image(old_map), new_image = read_map_image(new_map);
    const WorldDiff diff =
        compare_worlds(old_image.bytes(), new_image.bytes(), old_items.get(), new_items.get());
    // The tiles are named by the newer world's texture groups.
    const WorldNames names = world_names(scripts.parent_path());
    if (args.json)
      print_world_diff_json(diff, stdout, 10, &names);
    else
      print_world_diff(diff, stdout, 10, &names);
    // The report is out by now, so an image that fails changes the exit status but not what was
    // printed.
    if (!args.image.empty()) write_diff_image(diff, new_map, scripts, args.image, args.verbose);
    // Trouble noted on the way outranks the result: a caller must not take a comparison with
    // faults for "same" or "differs".
    if (had_trouble()) return kDiffError;
    return diff.identical() ? kDiffSame : kDiffDiffers;
  } catch (const WorldFileError& e) {
    warn(std::string("diff: ") + e.what());
    return kDiffError;
  } catch (const FatalError& e) {  // a colour table that cannot be opened
    // Skips a leading line break in the message, which would part it from the "diff: " before it.
    warn(std::string("diff: ") + (e.what() + (e.what()[0] == '\n' ? 1 : 0)));
    return kDiffError;
  }
}

}  // namespace terravel
