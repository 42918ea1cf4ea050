# Installing Fennimaw like a desktop program, and its Debian package: `cmake --install` puts
# the program, its manual page, its menu entry and its icons in place; `cpack -G DEB` wraps them.
include(GNUInstallDirs)

set(FENNIMAW_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(FENNIMAW_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${FENNIMAW_PACKAGING_OUT})

install(TARGETS fennimaw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, with the project's version filled in, installed compressed as Debian does.
configure_file(${FENNIMAW_PACKAGING}/fennimaw.1.in ${FENNIMAW_PACKAGING_OUT}/fennimaw.1 @ONLY)
add_custom_command(
  OUTPUT ${FENNIMAW_PACKAGING_OUT}/fennimaw.1.gz
  COMMAND gzip -9 -n -c fennimaw.1 > fennimaw.1.gz
  DEPENDS ${FENNIMAW_PACKAGING_OUT}/fennimaw.1
  WORKING_DIRECTORY ${FENNIMAW_PACKAGING_OUT}
  VERBATIM)
install(FILES ${FENNIMAW_PACKAGING_OUT}/fennimaw.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${FENNIMAW_PACKAGING}/fennimaw.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon theme's pictures, made from the program's own icon by a host tool: 32x32 as drawn,
# and larger sizes by whole factors, pixel by pixel.
add_executable(fennimaw_xpm2png ${FENNIMAW_PACKAGING}/xpm2png.cpp ${CMAKE_SOURCE_DIR}/src/win/drawing/icon_image.cpp
  ${CMAKE_SOURCE_DIR}/src/win/drawing/png.cpp)
target_include_directories(fennimaw_xpm2png PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fennimaw_xpm2png PRIVATE PNG::PNG)
set(FENNIMAW_ICON_PNGS "")
foreach(scale 1 2 4)
  math(EXPR px "32 * ${scale}")
  set(png ${FENNIMAW_PACKAGING_OUT}/icons/${px}x${px}/fennimaw.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FENNIMAW_PACKAGING_OUT}/icons/${px}x${px}
    COMMAND fennimaw_xpm2png ${scale} ${png}
    DEPENDS fennimaw_xpm2png ${CMAKE_SOURCE_DIR}/src/resources/icons/IcoFenmaw.xpm
    VERBATIM)
  list(APPEND FENNIMAW_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${px}x${px}/apps)
endforeach()
add_custom_target(fennimaw_desktop_files ALL
  DEPENDS ${FENNIMAW_ICON_PNGS} ${FENNIMAW_PACKAGING_OUT}/fennimaw.1.gz)

if(FENNIMAW_TESTS)
  add_test(NAME packaging_manpage_renders
           COMMAND ${FENNIMAW_PACKAGING}/check.sh manpage ${FENNIMAW_PACKAGING_OUT}/fennimaw.1)
  add_test(NAME packaging_manpage_options
           COMMAND ${FENNIMAW_PACKAGING}/check.sh options ${FENNIMAW_PACKAGING_OUT}/fennimaw.1
                   $<TARGET_FILE:fennimaw>)
  add_test(NAME packaging_desktop_entry
           COMMAND ${FENNIMAW_PACKAGING}/check.sh desktop ${FENNIMAW_PACKAGING}/fennimaw.desktop)
  set_tests_properties(packaging_manpage_renders packaging_manpage_options packaging_desktop_entry
    PROPERTIES LABELS headless)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fennimaw)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Fennimaw developers")
set(CPACK_PACKAGE_CONTACT "Fennimaw developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop toy that animates patterns behind every window")
set(CPACK_PACKAGE_DESCRIPTION
"Fennimaw animates one of four patterns straight on the desktop, on the parts
of the screen that no window covers: squares of the desktop picture dragged
toward the centre, two bouncing lines with trails, a parade of small figures
along the bottom edge, and a block-breaking game whose ball rebounds from the
screen edges, the blocks, every visible window and the mouse cursor.
.
It runs on X11 (with or without a window manager or compositor) and on
Wayland compositors that offer layer-shell (sway, Hyprland, labwc, Wayfire,
KDE Plasma); under GNOME on Wayland it runs in a window of its own.
.
It lives as an icon on the desktop, and in the system tray where there is
one; opening the icon shows a small dialog to choose the pattern and its
options. Its texts are Japanese, or English where the locale asks for
English.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fennimaw developers")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared libraries give the rest of Depends. On Wayland Qt loads its platform plugin,
# which no library links: without it Qt cannot start there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# The dialogs' Japanese texts need a CJK font, and the colour chooser's come from Qt's own
# translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
