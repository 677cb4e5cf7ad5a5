# Writes OUTPUT, a header with the project's version and the commit the build
# comes from. Run at every build (cmake -P), so that a new commit shows without
# a new configure; the file is rewritten only when its text changes, so an
# unchanged commit recompiles nothing. Without git, or outside a checkout, the
# commit is left empty.
find_package(Git QUIET)
set(commit "")
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed
    ERROR_QUIET)
  if(failed)
    set(commit "")
  endif()
endif()
set(text "// Made by cmake/version_header.cmake at build time.\n#pragma once\n\n")
string(APPEND text "#define TERRAVEL_VERSION \"${VERSION}\"\n")
string(APPEND text "#define TERRAVEL_COMMIT \"${commit}\"\n")
# What `--version` prints after "NAME version ".
if(commit)
  string(APPEND text "#define TERRAVEL_VERSION_TEXT \"${VERSION} (commit ${commit})\"\n")
else()
  string(APPEND text "#define TERRAVEL_VERSION_TEXT \"${VERSION}\"\n")
endif()
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
