# Writes a C++ source that holds files as byte arrays, for terravel's viewer
# (terravel/app/viewer/assets.h):
#   cmake -DOUTPUT=file.cpp -DASSETS="URL|KIND|FILE;..." -P embed_assets.cmake
# Each entry: the path the page requests, its kind (html, js, css, png, txt)
# and the file.
set(type_html "text/html; charset=utf-8")
set(type_js "text/javascript; charset=utf-8")
set(type_css "text/css; charset=utf-8")
set(type_png "image/png")
set(type_txt "text/plain; charset=utf-8")
include("${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")
set(body "")
set(table "")
set(n 0)
foreach(entry IN LISTS ASSETS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 url)
  list(GET parts 1 kind)
  set(type "${type_${kind}}")
  if(NOT type)
    message(FATAL_ERROR "embed_assets: unknown kind '${kind}' of ${url}")
  endif()
  list(GET parts 2 file)
  embed_bytes("${file}" asset_${n} array size)
  string(APPEND body "${array}")
  string(APPEND table "    {\"${url}\", \"${type}\", {reinterpret_cast<const char*>(asset_${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Written by cmake/embed_assets.cmake at build time; do not edit.
#include \"app/viewer/assets.h\"

namespace terravel::viewer {

namespace {

${body}
const Asset kAssets[] = {
${table}};

}  // namespace

std::span<const Asset> assets() { return kAssets; }

const Asset* find_asset(std::string_view path) {
  if (path == \"/\") path = \"/index.html\";
  for (const Asset& a : kAssets)
    if (a.path == path) return &a;
  return nullptr;
}

}  // namespace terravel::viewer
")
# Rewritten only when it changes, so that an unchanged page costs no rebuild.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
