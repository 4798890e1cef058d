# What `cmake --install` puts under the prefix: the program, its desktop entry, icons and
# metainfo, the manual page and the example user units.
include(GNUInstallDirs)

install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(QUILLON_DESKTOP_FILE ${CMAKE_BINARY_DIR}/desktop/${QUILLON_APPLICATION_ID}.desktop)
set(QUILLON_METAINFO_FILE ${CMAKE_BINARY_DIR}/desktop/${QUILLON_APPLICATION_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/quillon.desktop.in ${QUILLON_DESKTOP_FILE}
    @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/quillon.metainfo.xml.in
    ${QUILLON_METAINFO_FILE} @ONLY)
install(FILES ${QUILLON_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLON_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The build renders one picture per size into this folder (tools/CMakeLists.txt).
install(DIRECTORY ${QUILLON_ICON_FOLDER}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(FILES ${CMAKE_SOURCE_DIR}/docs/quillon.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/docs/quillon-check.service
    ${CMAKE_SOURCE_DIR}/docs/quillon-check.timer
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QUILLON_PROGRAM_NAME})
