# What `cmake --install` adds beyond the programs, desktop entry and icon (installed by cli/ and
# app/), and the packages CPack builds from it:
#   cpack -G DEB   (Linux)  tolvane-desktop_VERSION_ARCH.deb, its library dependencies found by
#                           dpkg-shlibdeps (from dpkg-dev)
#   cpack -G ZIP   (a mingw-w64 cross build) the one architecture's programs; the zip for users,
#                           both architectures together, and the installers (from the WiX source
#                           written here) are made by scripts/package-windows.sh
include(GNUInstallDirs)

set(TOLVANE_PACKAGE_MAINTAINER "TolvaneDesktop developers"
    CACHE STRING "Maintainer named in the packages: \"Name <address>\", or a name alone")
# Debian wants an address beside the name (lintian: malformed-contact). Without one, the name
# gets an address in the reserved .invalid domain, which says that there is none rather than
# inventing one that might reach someone.
if(TOLVANE_PACKAGE_MAINTAINER MATCHES "<[^>]+@[^>]+>$")
  set(package_maintainer "${TOLVANE_PACKAGE_MAINTAINER}")
else()
  set(package_maintainer "${TOLVANE_PACKAGE_MAINTAINER} <nobody@tolvane-desktop.invalid>")
endif()

if(NOT WIN32)
  # Every man page in doc/, and its translation in doc/LANG/, with the project's version in its
  # title line, gzipped as Debian wants them: -n keeps the name and time stamp out, so the same
  # page always gives the same bytes. A translation goes to man/LANG/man1, where `man -L LANG`
  # looks.
  file(GLOB man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1
       ${PROJECT_SOURCE_DIR}/doc/*/*.1)
  set(gzipped_man_pages)
  foreach(page IN LISTS man_pages)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/doc ${page})
    get_filename_component(language ${relative} DIRECTORY)
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/man/${relative})
    configure_file(${page} ${configured} @ONLY)
    set(gzipped ${configured}.gz)
    add_custom_command(OUTPUT ${gzipped}
      COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${configured} ${gzipped}
      DEPENDS ${configured} VERBATIM)
    list(APPEND gzipped_man_pages ${gzipped})
    if(language)
      install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    else()
      install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${gzipped_man_pages})

  # The Debian copyright file, in the machine-readable format, from LICENSE: its notice becomes
  # the Expat licence text, indented, with "." for blank lines.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
  set(license_text "")
  set(copyright_holder "")
  foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(copyright_holder "${CMAKE_MATCH_1}")
    elseif(copyright_holder AND NOT (line STREQUAL "" AND license_text STREQUAL ""))
      if(line STREQUAL "")
        string(APPEND license_text " .\n")
      else()
        string(APPEND license_text " ${line}\n")
      endif()
    endif()
  endforeach()
  if(NOT copyright_holder)
    message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package-doc/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: TolvaneDesktop\n"
    "\n"
    "Files: *\n"
    "Copyright: ${copyright_holder}\n"
    "License: Expat\n"
    "${license_text}")
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvane-desktop)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package-doc/copyright DESTINATION ${doc_dir})

  # The changelog, signed by the maintainer.
  set(TOLVANE_CHANGELOG_MAINTAINER ${package_maintainer})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
                 ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog.gz
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog
            ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package-doc/changelog.gz DESTINATION ${doc_dir})
endif()

if(WIN32)
  # The installer's WiX source, with this version. Windows Installer compares the first three
  # numbers of a version only: an installed TolvaneDesktop below the next patch level is replaced.
  math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
  set(TOLVANE_NEXT_PATCH_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/TolvaneDesktop.wxs.in
                 ${CMAKE_BINARY_DIR}/packaging/TolvaneDesktop.wxs @ONLY)
endif()

set(CPACK_PACKAGE_NAME tolvane-desktop)
set(CPACK_PACKAGE_VENDOR TolvaneDesktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${package_maintainer})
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
