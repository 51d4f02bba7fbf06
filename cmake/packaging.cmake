# What `cmake --install` puts where, and the Debian package that CPack builds from it.
include(GNUInstallDirs)

install(TARGETS vosk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/vosk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The tool calls itself V1.21C; project() can only hold the numeric part, 1.21.
set(VOSK_VERSION_TEXT "${PROJECT_VERSION}C")
set(VOSK_MAINTAINER "Vosk maintainers <vosk-maintainers@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vosk)
set(CPACK_PACKAGE_VERSION ${VOSK_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "Vosk maintainers")
set(CPACK_PACKAGE_CONTACT ${VOSK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME vosk)
set(CPACK_DEBIAN_PACKAGE_VERSION ${VOSK_VERSION_TEXT})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the package's own revision: 1.21C-1
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VOSK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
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

include(CPack)
