#pragma once

#include <span>
#include <string_view>

namespace terravel::viewer {

// The page's files, built into the program from terravel/app/viewer/web/ and
// the vendored Leaflet (cmake/embed_assets.cmake writes viewer_assets.cpp).
struct Asset {
  std::string_view path;  // as requested: "/index.html", "/leaflet/leaflet.js"
  std::string_view type;  // the Content-Type
  std::string_view data;
};

std::span<const Asset> assets();
// The asset at exactly this path; null when there is none. "/" is "/index.html".
const Asset* find_asset(std::string_view path);

}  // namespace terravel::viewer
