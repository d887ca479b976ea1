# What a player installs: the Debian package of the Linux program
# (cpack --preset linux), the folder of the Linux program that runs where it
# is unpacked (target tarball, on Debian 12 only) and the zip of the Windows
# program (target zip of the windows preset). All take their version from
# project().

# The date of the zip's and the tarball's entries: SOURCE_DATE_EPOCH when the
# tree is configured, else the release day. On the command line, so that a
# change repacks.
set(NEPRI_PACKAGE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(NEPRI_PACKAGE_EPOCH STREQUAL "")
  execute_process(COMMAND date -u -d ${NEPRI_RELEASE_DATE} +%s
                  OUTPUT_VARIABLE NEPRI_PACKAGE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()

if(WIN32)
  set(NEPRI_ZIP ${PROJECT_BINARY_DIR}/NepriEdit-${PROJECT_VERSION}-win32.zip)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/readme.txt.in
                 ${PROJECT_BINARY_DIR}/zip/readme.txt @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(
    OUTPUT ${NEPRI_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${NEPRI_ZIP} -DWORK=${PROJECT_BINARY_DIR}/zip -DEPOCH=${NEPRI_PACKAGE_EPOCH}
            -DFILES=$<TARGET_FILE:NepriEdit>$<SEMICOLON>${PROJECT_BINARY_DIR}/zip/readme.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/reproducible_zip.cmake
    DEPENDS NepriEdit ${PROJECT_BINARY_DIR}/zip/readme.txt
            ${PROJECT_SOURCE_DIR}/cmake/reproducible_zip.cmake
    COMMENT "Packing NepriEdit-${PROJECT_VERSION}-win32.zip"
    VERBATIM)
  add_custom_target(zip ALL DEPENDS ${NEPRI_ZIP})
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nepriedit)
set(CPACK_PACKAGE_VENDOR "${NEPRI_COMPANY_NAME}")
# The project has no mail address; the Maintainer field names it alone.
set(CPACK_PACKAGE_CONTACT "${NEPRI_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "parameter editor for the game Nepriko run under Wine")
# CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ネプリコ・パラメータエディタ: its one command, CG full (ＣＧフル), puts the
CG data file of the game Nepriko into its full state, as if every CG picture
had been seen. It finds the game through the registry of its Wine prefix and
keeps a backup of the file before the first write.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": that section is for the games themselves, in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what Qt loads at run time does not
# show there: the X11 and Wayland platform plugins, a font with the window's
# Japanese glyphs, and the translations of the boxes' buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-ipafont-gothic | fonts-noto-cjk")
# qt6-wayland: the window on Wayland itself, with the frame Qt draws where
# the desktop leaves it to the window; without it Qt takes XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(NEPRI_BUILD_QT AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(NEPRI_TARBALL_BUILDER ${PROJECT_SOURCE_DIR}/packaging/portable/build-tarball.sh)
  add_custom_target(tarball
    COMMAND bash ${NEPRI_TARBALL_BUILDER} $<TARGET_FILE:nepriedit> ${PROJECT_SOURCE_DIR}
            ${PROJECT_BINARY_DIR}/tarball ${PROJECT_VERSION} ${NEPRI_PACKAGE_EPOCH}
            # The program's copyright, made from packaging/linux/copyright.in.
            ${PROJECT_BINARY_DIR}/ui/qt/copyright
    DEPENDS nepriedit
    COMMENT "Packing nepriedit-${PROJECT_VERSION}-x86_64.tar.gz"
    VERBATIM)
endif()
