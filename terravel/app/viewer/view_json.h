#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/viewer/render.h"
#include "app/viewer/view_world.h"
#include "core/diagnostics.h"

namespace terravel::viewer {

// The answers of the page's JSON requests.

// Under view --watch: the version of the world served and the fault of the
// last rebuild since it was read (failure_json, or "null").
struct LiveState {
  std::uint64_t version = 0;
  std::string failure = "null";
};

// What the page needs to set itself up: the map's size, the zoom range, which
// layers hold something, the legends, the figures of the diff, and with
// `live` (the server tells of rebuilds on /events) the version of the world
// served and a rebuild's fault.
std::string world_json(const ViewWorld& view, const std::optional<LiveState>& live = std::nullopt);

// A rebuild's fault for the page: {"message", "file", "line"}, the file and
// line those that begin the message ("FILE:LINE: ..." or "FILE: ..."), else
// null.
std::string failure_json(const std::string& message);

// One cell (inside the map): x, y, its block, the painted colour and its
// texture group, the tile id, the altitude, the items on it with their
// heights, and "why": the answer of /why/X/Y when it is at hand (`why`), else
// null (the page then asks /why/X/Y).
std::string cell_json(const ViewWorld& view, int x, int y,
                      const std::optional<std::string>& why = std::nullopt);

// The event of a rebuild, on one line: the world's new version, the cells
// that changed (x0, y0, x1, y1, max exclusive) and the tiles that show them
// (zoom, x0, y0, x1, y1).
std::string rebuilt_json(std::uint64_t version, const std::vector<Rect>& cells,
                         const std::vector<TileRange>& tiles);

// The code of check's count of one-pixel errors in karte.bmp.
inline constexpr std::string_view kOnePixelCode = "B004";

// check's findings, each as "FILE:LINE: severity: message" with its code
// and the cells its message names, "(X, Y)", as places for markers; the
// count of one-pixel errors with every place of `one_pixel_places` instead.
std::string findings_places_json(
    const std::vector<Finding>& findings,
    const std::vector<std::pair<int, int>>* one_pixel_places = nullptr);

}  // namespace terravel::viewer
