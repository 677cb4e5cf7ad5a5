# Cross-builds the Windows programs on Linux with mingw-w64 (the posix thread
# model, for std::thread). Every .exe links libstdc++, libgcc and winpthread
# statically, so it runs with nothing beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TERRAVEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TERRAVEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERRAVEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TERRAVEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TERRAVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test programs run under wine, one wine process per program.
find_program(TERRAVEL_WINE NAMES wine64 wine)
if(TERRAVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TERRAVEL_WINE})
endif()
