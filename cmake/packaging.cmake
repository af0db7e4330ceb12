# What `cmake --install` adds beyond the programs, desktop entry and icon (installed by cli/ and
# app/), and the packages CPack builds from it:
#   cpack -G DEB   (Linux)  tolvane-desktop_VERSION_ARCH.deb, its library dependencies found by
#                           dpkg-shlibdeps (from dpkg-dev)
#   cpack -G ZIP   (a mingw-w64 cross build) the one architecture's programs; the zip for users,
#                           both architectures together, is made by scripts/package-windows.sh
include(GNUInstallDirs)

if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/tolvane.1 ${PROJECT_SOURCE_DIR}/doc/TolvaneDesktop.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(TOLVANE_PACKAGE_MAINTAINER "TolvaneDesktop maintainers <maintainers@tolvane-desktop.invalid>"
    CACHE STRING "Maintainer named in the packages, as \"Name <address>\"")

set(CPACK_PACKAGE_NAME tolvane-desktop)
set(CPACK_PACKAGE_VENDOR TolvaneDesktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TOLVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Puts map images and calibration files into Palm OS databases")
# Debian shows the long description as written: lines under 80 columns, no blank line.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "TolvaneDesktop wraps one file, in practice a GIF map image or an .inf map"
  "calibration file, byte for byte into a Palm OS file-stream database image"
  "(FILE.pdb, type DATA, creator Qbtz), ready to be installed on a handheld or"
  "an emulator for the mapping application that owns that creator code."
  "The package holds the TolvaneDesktop dialog and the tolvane command line,"
  "which also checks images (tolvane info) and gets the file back out of them"
  "(tolvane unpack).")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The wxWidgets, GTK and C++ runtime packages, with the versions these binaries were linked
# against; listing them by hand would go stale with the next Debian release.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# `cpack --config CPackSourceConfig.cmake`: the sources without build trees or git data.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)
