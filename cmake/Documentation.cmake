# The documentation that every install carries: the manual page, compressed as Debian's policy
# asks; the example systemd user units; and in share/doc/quillon/ the copyright notice and the
# change log, in the forms a Debian package needs.
set(QUILLON_MAINTAINER "Quillon maintainers <quillon@${QUILLON_ORGANIZATION_DOMAIN}>")
set(QUILLON_DOC_FOLDER ${CMAKE_INSTALL_DATADIR}/doc/${QUILLON_PROGRAM_NAME})
set(QUILLON_GENERATED_DOCS ${CMAKE_BINARY_DIR}/docs)
string(SUBSTRING ${QUILLON_RELEASE_DATE} 0 4 QUILLON_COPYRIGHT_YEARS)

# gzip -n leaves out the file's name and time, so that every build gives the same bytes.
set(QUILLON_MAN_PAGE ${QUILLON_GENERATED_DOCS}/${QUILLON_PROGRAM_NAME}.1.gz)
add_custom_command(OUTPUT ${QUILLON_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/quillon.1
        ${QUILLON_GENERATED_DOCS}/${QUILLON_PROGRAM_NAME}.1
    COMMAND gzip -9nf ${QUILLON_GENERATED_DOCS}/${QUILLON_PROGRAM_NAME}.1
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/quillon.1
    COMMENT "Compressing the manual page" VERBATIM)

# The change log comes from CHANGELOG.md when the tree has one (a glob, so that the build notices
# the file coming or going).
file(GLOB QUILLON_CHANGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
set(QUILLON_CHANGELOG ${QUILLON_GENERATED_DOCS}/changelog.gz)
set(QUILLON_CHANGELOG_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/debian/make-changelog.sh)
add_custom_command(OUTPUT ${QUILLON_CHANGELOG}
    COMMAND sh ${QUILLON_CHANGELOG_SCRIPT} ${QUILLON_CHANGELOG} "${QUILLON_CHANGES}"
        ${QUILLON_PROGRAM_NAME} ${PROJECT_VERSION} ${QUILLON_MAINTAINER} ${QUILLON_RELEASE_DATE}
    DEPENDS ${QUILLON_CHANGELOG_SCRIPT} ${QUILLON_CHANGES}
    COMMENT "Writing the change log" VERBATIM)
add_custom_target(quillon_documents ALL DEPENDS ${QUILLON_MAN_PAGE} ${QUILLON_CHANGELOG})

# The copyright notice names the licence; the tree's LICENSE must be that licence's text.
file(GLOB QUILLON_LICENSE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(QUILLON_LICENSE)
    file(STRINGS ${QUILLON_LICENSE} license_head LIMIT_COUNT 2)
    if(NOT "${license_head}" MATCHES "GNU GENERAL PUBLIC LICENSE.*Version 3")
        message(FATAL_ERROR "LICENSE is not the GNU General Public License version 3 that "
            "cmake/debian/copyright.in names")
    endif()
endif()
set(QUILLON_COPYRIGHT ${QUILLON_GENERATED_DOCS}/copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${QUILLON_COPYRIGHT} @ONLY)

install(FILES ${QUILLON_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUILLON_COPYRIGHT} ${QUILLON_CHANGELOG} DESTINATION ${QUILLON_DOC_FOLDER})

# The example units name the installed program by its full path, which is known only when the
# install runs (`cmake --install build --prefix ~/.local` chooses the prefix then): the install
# fills it in, into the build tree, and then installs the units from there.
set(QUILLON_UNITS quillon-check.service quillon-check.timer quillon-check@.service
    quillon-check@.timer)
set(QUILLON_UNIT_FOLDER ${CMAKE_BINARY_DIR}/units)
install(CODE "
    set(QUILLON_PROGRAM_PATH \"${CMAKE_INSTALL_BINDIR}/${QUILLON_PROGRAM_NAME}\")
    if(NOT IS_ABSOLUTE \"\${QUILLON_PROGRAM_PATH}\")
        set(QUILLON_PROGRAM_PATH \"\${CMAKE_INSTALL_PREFIX}/\${QUILLON_PROGRAM_PATH}\")
    endif()
    foreach(unit ${QUILLON_UNITS})
        configure_file(\"${CMAKE_SOURCE_DIR}/docs/\${unit}\" \"${QUILLON_UNIT_FOLDER}/\${unit}\"
            @ONLY)
    endforeach()")
list(TRANSFORM QUILLON_UNITS PREPEND ${QUILLON_UNIT_FOLDER}/ OUTPUT_VARIABLE QUILLON_UNIT_FILES)
install(FILES ${QUILLON_UNIT_FILES} DESTINATION ${QUILLON_DOC_FOLDER})
