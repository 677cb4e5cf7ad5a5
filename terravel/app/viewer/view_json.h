#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/viewer/view_world.h"
#include "core/diagnostics.h"

namespace terravel::viewer {

// The answers of the page's JSON requests.

// What the page needs to set itself up: the map's size, the zoom range, which
// layers hold something, the legends, and the figures of the diff.
std::string world_json(const ViewWorld& view);

// One cell (inside the map): x, y, its block, the painted colour and its
// texture group, the tile id, the altitude, the items on it with their
// heights, and "why": the answer of /why/X/Y when it is at hand (`why`), else
// null (the page then asks /why/X/Y).
std::string cell_json(const ViewWorld& view, int x, int y,
                      const std::optional<std::string>& why = std::nullopt);

// check's findings, each as "FILE:LINE: severity: message" with the cells
// its message names, "(X, Y)", as places for markers.
std::string findings_places_json(const std::vector<Finding>& findings);

}  // namespace terravel::viewer
