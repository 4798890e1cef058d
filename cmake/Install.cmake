# What `cmake --install` puts under the prefix: the program, its desktop entry, icons and
# metainfo, and the documentation (cmake/Documentation.cmake).
include(GNUInstallDirs)

# The day this version was released: the metainfo's release and the change log's date when
# CHANGELOG.md gives none.
set(QUILLON_RELEASE_DATE 2026-12-18)

install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillon_window RUNTIME DESTINATION ${QUILLON_WINDOW_PROGRAM_DIR})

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

include(${CMAKE_CURRENT_LIST_DIR}/Documentation.cmake)
