# Writes a C++ source that holds the example world's tables (config.dat and
# scripts/*.txt) as text, for `terravel new` (terravel/app/new_world.h):
#   cmake -DOUTPUT=file.cpp -DWORLD=examples/world -DFILES="config.dat;scripts/a.txt;..." -P embed_world.cmake
set(body "")
set(table "")
set(n 0)
foreach(name IN LISTS FILES)
  file(READ "${WORLD}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char file_${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(file_${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Written by cmake/embed_world.cmake at build time; do not edit.
#include \"app/new_world.h\"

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
