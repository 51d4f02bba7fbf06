# Cross-compiles vosk.exe for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64).
# The posix-threads variant of the compiler is used; the binary is linked statically, so that it
# needs no DLL of the compiler's beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOSK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOSK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOSK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, when built, run the .exe through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
