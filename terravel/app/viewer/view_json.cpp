/*
 * Builds JSON text by joining strings: small helpers each return one complete value, or null where
 * a layer, group or name is absent, and the larger functions paste those values into objects and
 * arrays. Names and messages pass through json_string, while LiveState::failure and the answer to
 * why are pasted as they are, so they must already be JSON. The view is only read. world_json
 * waits for `rest` before it reads the diff, but cell_json reads the painted layer, the items and
 * the diff without waiting, so `rest` must be ready before it is called.
 */
#include "app/viewer/view_json.h"

#include <cstdio>
#include <regex>

#include "app/viewer/render.h"

namespace terravel::viewer {

namespace {

// Returns the colour with its quotes, so 0x00FF80 becomes "#00FF80". The mask drops the top byte,
// which keeps the text at seven characters and the terminator within the eight of the buffer.
std::string hex_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return json_string(text);
}

std::string ramp_json(const std::vector<RampStop>& ramp) {
  std::string text = "[";
  // The text is longer than its opening bracket once an entry is in, which decides the comma.
  // Stops (0, 0x0000FF) and (10, 0x00FF00) give [[0, "#0000FF"], [10, "#00FF00"]].
  for (const RampStop& s : ramp)
    text += (text.size() > 1 ? ", [" : "[") + std::to_string(s.value) + ", " +
            hex_colour(s.colour) + "]";
  return text + "]";
}

// The figures of the diff, once `rest` is read.
std::string diff_json(const ViewWorld& view) {
  // has_diff is set before the loader returns and can be tested at once; `diff` is filled by the
  // thread behind `rest` and must not be touched before the wait.
  if (!view.has_diff) return "null";
  view.rest.wait();
  // A comparison that failed leaves `diff` empty although has_diff is true.
  if (!view.diff) return "null";
  const WorldDiff& d = *view.diff;
  // The items figure is null when items were not compared, so that the page can tell this from 0,
  // no difference.
  return "{\"against\": " + json_string(view.against) + ", \"tiles\": " + std::to_string(d.tiles) +
         ", \"altitudes\": " + std::to_string(d.altitudes) +
         ", \"items\": " + (d.items_compared ? std::to_string(d.items) : "null") +
         ", \"blocks\": " + std::to_string(d.blocks) + "}";
}

std::string name_json(const std::string* name) { return name ? json_string(*name) : "null"; }

std::string item_json(const ViewWorld& view, const StaticItem& item) {
  char tile[8];
  // Sixteen bits make at most four hex digits, which fit the buffer, and the same id looks up the
  // name.
  const auto id = static_cast<std::uint16_t>(item.tile & 0xFFFF);
  std::snprintf(tile, sizeof tile, "0x%04X", static_cast<unsigned>(id));
  return "{\"tile\": " + json_string(tile) + ", \"z\": " + std::to_string(item.z) +
         ", \"hue\": " + std::to_string(item.hue) +
         ", \"name\": " + name_json(view.names.item_name(id)) + "}";
}

std::string colours_json(const ViewWorld& view) {
  std::string text = "[";
  for (const NamedColour& c : view.names.colours)
    text += (text.size() > 1 ? ",\n  {\"colour\": " : "{\"colour\": ") + hex_colour(c.colour) +
            ", \"group\": " + std::to_string(c.group) + ", \"name\": " + json_string(c.name) + "}";
  return text + "]";
}

std::string items_json(const ViewWorld& view, int x, int y) {
  if (!view.has_items) return "null";
  // Blocks are numbered down each column of blocks: cell (17, 9) lies in block column 2, row 1, so
  // its number is 2 * blocks_y() + 1.
  const std::size_t block = static_cast<std::size_t>(x / 8) * static_cast<std::size_t>(blocks_y()) +
                            static_cast<std::size_t>(y / 8);
  std::string text = "[";
  // A block covers 8 by 8 cells, so its items are narrowed to those on this very cell.
  for (const PlacedItem& p : view.items.block(block))
    if (p.x == x && p.y == y) text += (text.size() > 1 ? ", " : "") + item_json(view, p.item);
  return text + "]";
}

std::string painted_json(const ViewWorld& view, int x, int y) {
  if (!view.painted) return "null";
  const std::uint32_t colour = view.painted_colour(x, y);
  // The group comes from the colour records and the names from the name tables, so any of them can
  // be null by itself.
  const std::optional<std::int32_t> group = view.group_of(colour);
  return "{\"colour\": " + hex_colour(colour) +
         ", \"group\": " + (group ? std::to_string(*group) : "null") +
         ", \"group_name\": " + (group ? name_json(view.names.group_name(*group)) : "null") +
         ", \"name\": " + name_json(view.names.colour_name(colour)) + "}";
}

// The texture group that holds the cell's tile, and its title.
std::string tile_group_json(const ViewWorld& view, std::uint16_t tile) {
  const auto it = view.names.tile_groups.find(tile);
  if (it == view.names.tile_groups.end()) return "null";
  return "{\"id\": " + std::to_string(it->second) +
         ", \"name\": " + name_json(view.names.group_name(it->second)) + "}";
}

}  // namespace

// The layer flags are known as soon as the world is loaded, but the diff's figures can make this
// call block until `rest` is done.
std::string world_json(const ViewWorld& view, const std::optional<LiveState>& live) {
  return "{\"width\": " + std::to_string(map_width()) +
         ", \"height\": " + std::to_string(map_height()) +
         ", \"tile_size\": " + std::to_string(kTileSize) +
         ", \"min_zoom\": " + std::to_string(kMinZoom) +
         ", \"max_zoom\": " + std::to_string(kMaxZoom) +
         ",\n \"layers\": {\"world\": true, \"painted\": " + (view.has_painted ? "true" : "false") +
         ", \"altitude\": true, \"items\": " + (view.has_items ? "true" : "false") +
         ", \"diff\": " + (view.has_diff ? "true" : "false") +
         ", \"before\": " + (view.has_diff ? "true" : "false") + "},\n \"altitude_range\": [" +
         std::to_string(view.min_altitude) + ", " + std::to_string(view.max_altitude) +
         "],\n \"colours\": " + colours_json(view) +
         ",\n \"legends\": {\"altitude\": " + ramp_json(altitude_ramp()) +
         ", \"items\": " + ramp_json(item_ramp()) + ", \"diff\": [[\"tile\", " +
         hex_colour(kDiffTileColour) + "], [\"altitude\", " + hex_colour(kDiffAltitudeColour) +
         "], [\"items\", " + hex_colour(kDiffItemsColour) + "]]},\n \"diff\": " + diff_json(view) +
         ",\n \"live\": " +
         (live ? "{\"version\": " + std::to_string(live->version) +
                     ", \"failure\": " + live->failure + "}"
               : "null") +
         "}\n";
}

std::string failure_json(const std::string& message) {
  static const std::regex place(R"(^([^:\s]+):(?:(\d{1,9}):)? )");
  std::smatch m;
  const bool placed = std::regex_search(message, m, place);
  return "{\"message\": " + json_string(message) +
         ", \"file\": " + (placed ? json_string(m[1].str()) : "null") +
         ", \"line\": " + (placed && m[2].matched ? m[2].str() : "null") + "}";
}

std::string rebuilt_json(std::uint64_t version, const std::vector<Rect>& cells,
                         const std::vector<TileRange>& tiles) {
  std::string text = "{\"version\": " + std::to_string(version) + ", \"cells\": [";
  for (std::size_t i = 0; i < cells.size(); ++i)
    text += (i ? ", [" : "[") + std::to_string(cells[i].min_x) + ", " +
            std::to_string(cells[i].min_y) + ", " + std::to_string(cells[i].max_x) + ", " +
            std::to_string(cells[i].max_y) + "]";
  text += "], \"tiles\": [";
  for (std::size_t i = 0; i < tiles.size(); ++i)
    text += (i ? ", [" : "[") + std::to_string(tiles[i].zoom) + ", " +
            std::to_string(tiles[i].min_x) + ", " + std::to_string(tiles[i].min_y) + ", " +
            std::to_string(tiles[i].max_x) + ", " + std::to_string(tiles[i].max_y) + "]";
  return text + "]}";
}

// `why` must hold a JSON value; its trailing newlines are cut because it is set inside the object.
std::string cell_json(const ViewWorld& view, int x, int y, const std::optional<std::string>& why) {
  char tile[8];
  std::snprintf(tile, sizeof tile, "0x%04X", static_cast<unsigned>(view.tile(x, y)));
  const int bx = x / 8, by = y / 8;
  // "why": the table and line of each rule that set the cell's tile, altitude
  // and items, from explain's replay when it is at hand.
  std::string why_text = why ? *why : "null";
  while (!why_text.empty() && why_text.back() == '\n') why_text.pop_back();
  return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         ", \"block\": {\"x\": " + std::to_string(bx) + ", \"y\": " + std::to_string(by) +
         ", \"number\": " + std::to_string(bx * blocks_y() + by) +
         "}, \"painted\": " + painted_json(view, x, y) + ", \"tile\": " + json_string(tile) +
         ", \"tile_group\": " + tile_group_json(view, view.tile(x, y)) +
         ", \"band\": " + (view.in_band(x, y) ? "true" : "false") +
         ", \"colour\": " + hex_colour(view.colour(x, y)) +
         ", \"altitude\": " + std::to_string(view.altitude(x, y)) +
         ", \"items\": " + items_json(view, x, y) +
         ", \"changed\": " + (view.diff ? std::to_string(view.diff->flags(x, y)) : "null") +
         ", \"why\": " + why_text + "}\n";
}

std::string findings_places_json(const std::vector<Finding>& findings,
                                 const std::vector<std::pair<int, int>>* one_pixel_places) {
  // At most five digits a number keeps std::stoi below from overflowing.
  static const std::regex place(R"(\((\d{1,5}), (\d{1,5})\))");
  std::string text = "[";
  for (const Finding& f : findings) {
    std::string where = f.file + (f.line > 0 ? ":" + std::to_string(f.line) : "");
    std::string places = "[";
    // Drops cells beyond the map, so no marker is placed outside it; the pattern admits no minus
    // sign, so the lower bounds need no test.
    auto add = [&](int x, int y) {
      if (x >= map_width() || y >= map_height()) return;
      places +=
          (places.size() > 1 ? ", [" : "[") + std::to_string(x) + ", " + std::to_string(y) + "]";
    };
    // A count of one-pixel errors names only its first places: all of them.
    if (one_pixel_places && f.code == kOnePixelCode) {
      for (const auto& [x, y] : *one_pixel_places) add(x, y);
    } else {
      // The iterator points into f.message, which outlives the loop.
      for (std::sregex_iterator m(f.message.begin(), f.message.end(), place), end; m != end; ++m)
        add(std::stoi((*m)[1]), std::stoi((*m)[2]));
    }
    // The std::string is needed because the separator and the literal are both plain character
    // pointers, which cannot be added.
    text += (text.size() > 1 ? ",\n " : "") + std::string("{\"text\": ") +
            json_string(where + ": " + severity_name(f.severity) + ": " + f.message) +
            ", \"severity\": " + json_string(severity_name(f.severity)) +
            ", \"code\": " + json_string(f.code) + ", \"places\": " + places + "]}";
  }
  return text + "]\n";
}

}  // namespace terravel::viewer
