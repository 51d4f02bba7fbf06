#!/usr/bin/env bash
# Runs the command-line and fault tables with every vosk process under valgrind's memcheck:
# any memory error or leak makes that run exit with 99 and write to standard error, which
# fails its row. Builds a plain debug tree of its own in build/valgrind.
# The rows of many megabytes are left out: under memcheck they take minutes, and the fault
# table measures their memory without a wrapper anyway.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOSK_WERROR=ON >/dev/null
cmake --build "$build" --target vosk vosk_tests

export VOSK_TEST_COMMAND="valgrind -q --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite,indirect $PWD/$build/vosk"
ctest --test-dir "$build" -R '^Table/(Cli|Fault)\.' -E 'megabytes' -j "$(nproc)" \
  --output-on-failure --no-tests=error
