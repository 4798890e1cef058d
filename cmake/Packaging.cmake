# The Debian package made by `cpack -G DEB` from an installed tree under /usr. Its run-time
# dependencies come from dpkg-shlibdeps on the installed program, not from a list kept here.
set(CPACK_PACKAGE_NAME ${QUILLON_PROGRAM_NAME})
set(CPACK_PACKAGE_VENDOR ${QUILLON_ORGANIZATION_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLON_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop POP3 mail retriever")
# Lines as they appear in the package's control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quillon watches one POP3 mailbox: on a schedule, on the user's command,"
    "or unattended from the command line, it logs in, downloads every message"
    "it has not downloaded before and saves each as a numbered file. Header"
    "filters copy messages into other folders, delete them from the mailbox,"
    "hand them to a program, or leave them alone.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install writes the program's path into the example units: it must run with the package's
# own prefix, /usr, and put the files under DESTDIR, not with the staging folder as its prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
