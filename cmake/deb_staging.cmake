# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of the Debian package, before it is
# packed: adds what a Debian binary package holds beyond what `cmake --install` puts there.
# - the binary stripped as Debian strips its own (no .comment or .note section either),
# - the manual page compressed with gzip -9n,
# - copyright (machine-readable, with the licence from LICENSE) instead of LICENSE,
# - changelog.Debian.gz, and the lintian overrides with their reasons.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/share/doc/vosk")
set(source "${CPACK_VOSK_SOURCE_DIR}/packaging/deb")

execute_process(COMMAND "${CPACK_VOSK_STRIP}" --remove-section=.comment --remove-section=.note
                        "${root}/bin/vosk" COMMAND_ERROR_IS_FATAL ANY)

# gzip -9n: the most compression, and neither the name nor the time in the header.
function(gzip_file path)
  execute_process(COMMAND gzip -9nf "${path}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
gzip_file("${root}/share/man/man1/vosk.1")

# The licence's terms (from "Permission" on: the title and notice are the fields above them)
# as a paragraph of the copyright file: every line indented, an empty one written as " .".
file(READ "${CPACK_VOSK_SOURCE_DIR}/LICENSE" licence)
string(FIND "${licence}" "Permission is hereby granted" terms)
string(SUBSTRING "${licence}" ${terms} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
set(VOSK_LICENSE_TEXT " ${licence}")
configure_file("${source}/copyright.in" "${docs}/copyright" @ONLY)
file(REMOVE "${docs}/LICENSE")

configure_file("${source}/changelog.in" "${docs}/changelog.Debian" @ONLY)
gzip_file("${docs}/changelog.Debian")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
configure_file("${source}/lintian-overrides" "${root}/share/lintian/overrides/vosk" COPYONLY)
