# What `cmake --install` puts where, and the packages `cpack` makes from it: in build/
# `cpack -G DEB`, `cpack -G TGZ`; in the Windows build (build-windows/) `cpack -G ZIP`
# and `cpack -G NSIS64`, the installer.
include(GNUInstallDirs)

# The example world as a package holds it: config.dat, the rule tables, the add-file.
# Never what a run leaves in it: the state file and the lock, temporary files, logs, the
# map and statics files (also under the names config.dat gives them), the bitmaps
# (terravel-example-world paints them; the extractions write *_xxl.bmp), the palette.
function(terravel_install_example_world destination)
  set(world ${CMAKE_SOURCE_DIR}/examples/world)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${world}/config.dat)
  set(excluded bmp .terravel-made .terravel-busy .tvpart-* *.log *.map statics.* *.wsc
      palette.* *_xxl.bmp)
  # config.dat: line 2 the map file, line 3 the statics data file, line 4 the index.
  file(STRINGS ${world}/config.dat lines LIMIT_COUNT 4)
  list(LENGTH lines count)
  foreach(i RANGE 1 3)
    if(i LESS count)
      list(GET lines ${i} name)
      string(STRIP "${name}" name)
      get_filename_component(name "${name}" NAME)
      if(name)
        list(APPEND excluded "${name}")
      endif()
    endif()
  endforeach()
  set(rules "")
  foreach(pattern ${excluded})
    list(APPEND rules PATTERN "${pattern}" EXCLUDE)
  endforeach()
  install(DIRECTORY ${world}/ DESTINATION ${destination} ${rules})
endfunction()

set(CPACK_PACKAGE_NAME terravel)
set(CPACK_PACKAGE_VENDOR "the terravel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compiles painted terrain bitmaps into a tile-based game world's map files")
set(CPACK_PACKAGE_DESCRIPTION
    "terravel compiles a painted terrain-colour bitmap and an altitude bitmap, under\
 plain-text rule tables, into a game world's map file and statics files, and turns\
 a map file back into bitmaps. tupfex repaints one-pixel errors in painted bitmaps.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "the terravel developers <terravel@localhost>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # Windows: one folder, as the zip unpacks and the installer installs it: the programs,
  # the docs and the example world beside them. Every .exe runs with nothing beside it.
  install(TARGETS terravel RUNTIME DESTINATION .)
  if(TARGET tupfex)
    install(TARGETS tupfex RUNTIME DESTINATION .)
  endif()
  install(PROGRAMS $<TARGET_FILE:worldgen> DESTINATION . RENAME terravel-example-world.exe)
  install(FILES README.md CHANGELOG.md LICENSE DESTINATION .)
  install(DIRECTORY docs/ DESTINATION docs)
  terravel_install_example_world(example-world)

  set(CPACK_GENERATOR ZIP NSIS64)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY terravel)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY terravel)
  # The installer (makensis, from Debian's nsis): into Program Files, a Start menu entry
  # for tupfex, an uninstaller, and a page that offers to put the folder on PATH (not
  # done by default); `/S` installs and uninstalls without a question.
  set(CPACK_NSIS_PACKAGE_NAME terravel)
  set(CPACK_NSIS_DISPLAY_NAME "terravel ${PROJECT_VERSION}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME terravel.exe)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MODIFY_PATH ON)
  set(CPACK_PACKAGE_EXECUTABLES tupfex tupfex)
  # A 64-bit installer for 64-bit programs (makensis's amd64 stubs): it runs where they run.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  include(CPack)
  return()
endif()

set(TERRAVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/terravel)
set(TERRAVEL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/terravel)

install(TARGETS terravel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tupfex)
  install(TARGETS tupfex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# worldgen paints the example world's bitmaps; installed under a name that says so.
install(PROGRAMS $<TARGET_FILE:worldgen> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME terravel-example-world)

# The man pages and completions that tools/docgen writes at build time.
set(share ${CMAKE_BINARY_DIR}/share)
install(FILES ${share}/man/man1/terravel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET tupfex)
  install(FILES ${share}/man/man1/tupfex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${share}/bash-completion/completions/terravel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${share}/zsh/vendor-completions/_terravel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${share}/fish/vendor_completions.d/terravel.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${TERRAVEL_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${TERRAVEL_DOC_DIR}/docs)
# The example world's tables; `terravel-example-world DIR` paints its bitmaps.
terravel_install_example_world(${TERRAVEL_DATA_DIR}/example-world)

# `cmake --build build --target uninstall` removes what the last install put in place.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files")

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps finds the libraries the programs link (libc, libstdc++, Qt 6 Widgets).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, man-db")
include(CPack)
