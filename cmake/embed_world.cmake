# Writes a C++ source that holds the example world's tables (config.dat and
# scripts/*.txt) as text, for `terravel new` (terravel/app/tools/new_world.h):
#   cmake -DOUTPUT=file.cpp -DWORLD=examples/world -DFILES="config.dat;scripts/a.txt;..." -P embed_world.cmake
include("${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")
set(body "")
set(table "")
set(n 0)
foreach(name IN LISTS FILES)
  embed_bytes("${WORLD}/${name}" file_${n} array size)
  string(APPEND body "${array}")
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(file_${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Written by cmake/embed_world.cmake at build time; do not edit.
#include \"app/tools/new_world.h\"

namespace terravel {

namespace {

${body}
const WorldFile kFiles[] = {
${table}};

}  // namespace

std::span<const WorldFile> example_tables() { return kFiles; }

}  // namespace terravel
")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
