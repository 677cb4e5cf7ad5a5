# embed_bytes(FILE NAME OUT_ARRAY OUT_SIZE): the C++ definition of a byte
# array NAME holding FILE (32 bytes a line, a 0 after the last), and the
# file's size. Included by the scripts that build files into the programs.
function(embed_bytes file name out_array out_size)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(${out_array} "const unsigned char ${name}[] = {\n${bytes}0};\n" PARENT_SCOPE)
  set(${out_size} "${size}" PARENT_SCOPE)
endfunction()
