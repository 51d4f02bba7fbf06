# What `cmake --install` puts where, and the package that CPack builds from it: a Debian package
# on Linux (cpack --preset pkg), a zip for Windows (cpack --preset mingw).
include(GNUInstallDirs)

# The tool calls itself V1.21C; project() can only hold the numeric part, 1.21.
set(VOSK_VERSION_TEXT "${PROJECT_VERSION}C")

set(CPACK_PACKAGE_NAME vosk)
set(CPACK_PACKAGE_VERSION ${VOSK_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "The Vosk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The zip unpacks to one folder: vosk.exe, README.txt (the users' README), LICENSE.txt and
  # examples/. The .txt names open in any editor on Windows.
  install(TARGETS vosk RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/README.users.md DESTINATION . RENAME README.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vosk-${VOSK_VERSION_TEXT}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

install(TARGETS vosk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/vosk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/README.users.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME README.md)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Not a real address: whoever builds a package for others gives their own.
set(VOSK_MAINTAINER "Vosk developers <vosk-developers@example.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT ${VOSK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_NAME vosk)
set(CPACK_DEBIAN_PACKAGE_VERSION ${VOSK_VERSION_TEXT})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the package's own revision: 1.21C-1
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VOSK_MAINTAINER})
# Debian's section for tools that work with other operating systems' files.
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the long text, whose
# lines CPack indents, with an empty line written as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "vosk turns a tokenized Korvo BASIC program image (an 8192-byte Korvo binary
file, with or without a 512-byte ssc header) into a plain-text listing, and a
listing back into an image, optionally flagged as an autorun program.

The package holds the vosk command, its manual page and example programs.")
# A static binary needs no library; a dynamic one gets its dependencies from dpkg-shlibdeps.
if(VOSK_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The staged tree gets what Debian's policy asks for beyond the install: see the script.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_staging.cmake)
set(CPACK_VOSK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VOSK_STRIP ${CMAKE_STRIP})

include(CPack)
