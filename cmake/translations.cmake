# The translations of the program's texts (src/resources/translations/*.ts, Qt Linguist's
# format) compiled with lrelease into build/translations/, where the program finds them from
# the build tree, and installed in share/fennimaw/translations/, where it finds them from
# bin/. Only the x11 backend shows them; the headless desktop keeps the program's own texts.
if(NOT TARGET fm_win_x11)
  return()
endif()
find_program(FENNIMAW_LRELEASE NAMES lrelease lrelease6 lrelease-qt6 PATHS /usr/lib/qt6/bin)
if(NOT FENNIMAW_LRELEASE)
  message(FATAL_ERROR "lrelease not found: install the Debian package qt6-l10n-tools (tools/setup does)")
endif()
set(FENNIMAW_TRANSLATIONS_OUT ${CMAKE_BINARY_DIR}/translations)
set(FENNIMAW_TRANSLATIONS_DIR ${CMAKE_INSTALL_DATADIR}/fennimaw/translations)
file(GLOB FENNIMAW_TS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/translations/*.ts)
set(FENNIMAW_QM "")
foreach(ts ${FENNIMAW_TS})
  get_filename_component(name ${ts} NAME_WE)
  set(qm ${FENNIMAW_TRANSLATIONS_OUT}/${name}.qm)
  add_custom_command(
    OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FENNIMAW_TRANSLATIONS_OUT}
    COMMAND ${FENNIMAW_LRELEASE} -silent ${ts} -qm ${qm}
    DEPENDS ${ts}
    VERBATIM)
  list(APPEND FENNIMAW_QM ${qm})
endforeach()
add_custom_target(fennimaw_translations ALL DEPENDS ${FENNIMAW_QM})
add_dependencies(fennimaw fennimaw_translations)
install(FILES ${FENNIMAW_QM} DESTINATION ${FENNIMAW_TRANSLATIONS_DIR})
# Where the installed program looks, relative to its own folder.
file(RELATIVE_PATH FENNIMAW_TRANSLATIONS_FROM_BIN
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${FENNIMAW_TRANSLATIONS_DIR})
target_compile_definitions(fm_win_x11 PRIVATE
  FENNIMAW_TRANSLATIONS_FROM_BIN="${FENNIMAW_TRANSLATIONS_FROM_BIN}")
