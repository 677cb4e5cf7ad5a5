# What `cmake --install` puts where, and the packages `cpack` makes from it
# (run in build/: `cpack -G DEB`, `cpack -G TGZ`).
include(GNUInstallDirs)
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
install(DIRECTORY examples/world/ DESTINATION ${TERRAVEL_DATA_DIR}/example-world
        PATTERN "bmp" EXCLUDE PATTERN "*.log" EXCLUDE PATTERN "*.map" EXCLUDE
        PATTERN "statics.*" EXCLUDE PATTERN "palette.*" EXCLUDE)

# `cmake --build build --target uninstall` removes what the last install put in place.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files")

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
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# dpkg-shlibdeps finds the libraries the programs link (libc, libstdc++, Qt 6 Widgets).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, man-db")
include(CPack)
