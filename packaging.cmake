# Installation and the Debian package.
# The Debian revision of this build of the upstream version (the package is 1.0.0-1).
set(DALK_PACKAGE_RELEASE 1)
set(DALK_PACKAGE_MAINTAINER "Dalk developers <dalk-devel@example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

# Manual page and Debian changelog carry the version of project(); both ship gzip-compressed
# without a time stamp, as Debian wants them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
configure_file(share/dalk.1.in "${CMAKE_BINARY_DIR}/share/dalk.1" @ONLY)
configure_file(share/debian/changelog.in "${CMAKE_BINARY_DIR}/share/changelog.Debian" @ONLY)
set(dalk_compressed)
foreach(file dalk.1 changelog.Debian)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/share/${file}.gz"
    COMMAND "${GZIP_EXECUTABLE}" -9nkf "${CMAKE_BINARY_DIR}/share/${file}"
    DEPENDS "${CMAKE_BINARY_DIR}/share/${file}" VERBATIM)
  list(APPEND dalk_compressed "${CMAKE_BINARY_DIR}/share/${file}.gz")
endforeach()
add_custom_target(dalk_compressed_docs ALL DEPENDS ${dalk_compressed})

install(FILES "${CMAKE_BINARY_DIR}/share/dalk.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(PROGRAMS share/DSZ.COM DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk OPTIONAL)
install(FILES share/DALK.ANS share/DALK.ASC share/DALKFTP.ANS share/DALKFTP.ASC
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk OPTIONAL)

# A sample node directory per BBS kind: its drop file, and a DALK.CFG whose drop-file
# directory is that sample directory as installed.
install(FILES share/samples/RURIDOZ.CFG DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk/samples)
foreach(kind GAP PCB SF RBBS WC TRIBBS WWIV DOOR32)
  string(TOLOWER ${kind} dir)
  set(installed "${DALK_SHARE_DIR}/samples/${dir}/")
  file(GLOB drop_files "${CMAKE_CURRENT_SOURCE_DIR}/share/samples/${dir}/*")
  file(WRITE "${CMAKE_BINARY_DIR}/samples/${dir}/DALK.CFG"
       "${kind}\r\n${installed}\r\nDalk sample node for ${kind}\r\n\r\n0\r\n")
  install(FILES "${CMAKE_BINARY_DIR}/samples/${dir}/DALK.CFG" ${drop_files}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/dalk/samples/${dir})
endforeach()

# systemd: a socket unit on TCP port 2323 and the service started for each connection.
install(FILES share/systemd/dalk.socket share/systemd/dalk@.service
        DESTINATION lib/systemd/system)

# Documentation: the guides with their index as README.md, the copyright, the changelog.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
install(FILES share/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES share/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME dalk)
install(FILES "${CMAKE_BINARY_DIR}/share/changelog.Debian.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dalk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DALK_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT "${DALK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DALK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that keeps a shared list of bulletin board systems")
# CPack puts the summary before these lines and indents each by one blank.
set(CPACK_PACKAGE_DESCRIPTION
    "Callers page through a dBase III list of boards, read it as text, download it
by Xmodem, Ymodem or Zmodem, and visiting sysops add, edit and delete their own
boards. The door reads the drop files of GAP, PCBoard, Spitfire, RBBS, Wildcat,
TriBBS, WWIV and DOOR32 BBS packages; the caller may be on a serial device, a
socket, a pty or standard input and output. A systemd socket unit puts the door
on a TCP port.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lrzsz")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships binaries without their debugging sections.
set(CPACK_STRIP_FILES ON)
include(CPack)
