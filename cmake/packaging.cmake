# Debian packages (scripts/package-deb): `morvex`, the command line, and
# `morvex-gui`, the desktop program, each with its man page; the GUI with its
# desktop entry and icon.
include(GNUInstallDirs)
set(MORVEX_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/debian)
set(MORVEX_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
set(MORVEX_PACKAGE_CONTACT "Morvex developers <morvex@example.org>"
    CACHE STRING "Maintainer field and changelog signature of the Debian packages")

# Man pages and changelogs go compressed (gzip -9n: no name, no time stamp).
function(morvex_gzip_file source destination)
  file(READ ${source} text)
  string(REPLACE "@VERSION@" "${PROJECT_VERSION}" text "${text}")
  file(WRITE ${destination}.in "${text}")
  execute_process(COMMAND gzip -9n -c ${destination}.in OUTPUT_FILE ${destination})
endfunction()

foreach(package morvex morvex-gui)
  set(doc ${MORVEX_PACKAGE_FILES}/${package})
  file(MAKE_DIRECTORY ${doc})
  morvex_gzip_file(${MORVEX_PACKAGING}/${package}.1 ${doc}/${package}.1.gz)
  file(WRITE ${doc}/changelog
    "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${MORVEX_PACKAGE_CONTACT}  Mon, 14 Dec 2026 12:00:00 +0000\n")
  morvex_gzip_file(${doc}/changelog ${doc}/changelog.gz)
  install(FILES ${doc}/${package}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package})
  install(FILES ${MORVEX_PACKAGING}/copyright ${doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()

install(TARGETS morvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT morvex)
install(FILES ${CMAKE_SOURCE_DIR}/docs/scale.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvex
        COMPONENT morvex)
# A short recording to try the converter on (provenance in the copyright file).
install(FILES ${CMAKE_SOURCE_DIR}/tests/data/novatel/gavlab_oemv_20131009_rcvr2_rangecmpb_gpsephemb_gps.dat
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/morvex/examples RENAME GAVL2820.NOV COMPONENT morvex)
install(TARGETS morvex-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT morvex-gui)
install(FILES ${MORVEX_PACKAGING}/morvex-gui.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT morvex-gui)
install(FILES ${MORVEX_PACKAGING}/morvex-gui.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT morvex-gui)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Morvex")
set(CPACK_PACKAGE_CONTACT "${MORVEX_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL morvex morvex-gui)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MORVEX_PACKAGE_NAME morvex)
set(CPACK_DEBIAN_MORVEX-GUI_PACKAGE_NAME morvex-gui)
set(CPACK_COMPONENT_MORVEX_DESCRIPTION
  "GNSS raw data to RINEX converter (command line)\n"
  "Morvex converts raw GNSS receiver files (NovAtel OEM4/V/6, Trimble\n BD950/970, Hemisphere, the ZRB container) into RINEX 2.00 to 3.05\n observation and navigation files, plain, Compact RINEX or gzipped. This\n package holds the command-line converter, which suits scripts and batch\n schedulers (exit statuses, JSON results, manifests).")
set(CPACK_COMPONENT_MORVEX-GUI_DESCRIPTION
  "GNSS raw data to RINEX converter (desktop program)\n"
  "Morvex converts raw GNSS receiver files (NovAtel OEM4/V/6, Trimble\n BD950/970, Hemisphere, the ZRB container) into RINEX 2.00 to 3.05\n observation and navigation files. This package holds the Qt desktop\n program with its file list, options and header texts.")
include(CPack)
