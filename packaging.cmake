# Installation and the Debian package.
install(FILES share/dalk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(PROGRAMS share/DSZ.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk OPTIONAL)
install(FILES share/DALK.ANS share/DALK.ASC share/DALKFTP.ANS share/DALKFTP.ASC
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk OPTIONAL)
install(DIRECTORY share/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk/samples)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md"
        PATTERN "README.md" EXCLUDE)
install(FILES docs/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME guides.md)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dalk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Dalk developers <dalk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that keeps a shared list of bulletin board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "BBS door that keeps a shared list of bulletin board systems
 Callers page through a dBase III list of boards, read it as text, download it by
 Xmodem, Ymodem or Zmodem, and visiting sysops add, edit and delete their own boards.
 Reads the drop files of GAP, PCBoard, Spitfire, RBBS, Wildcat, TriBBS, WWIV and DOOR32
 BBS packages; the caller may be on a serial device, a socket, a pty or standard I/O.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships binaries without their debugging sections.
set(CPACK_STRIP_FILES ON)
include(CPack)
