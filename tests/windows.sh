#!/usr/bin/env bash
# Cross-compiles vosk.exe (preset mingw) and runs the command-line test table against it under
# wine, then converts every example with both builds and compares the output byte for byte.
# Usage: tests/windows.sh [HOST_BUILD_DIR]   (default build/dev: a Linux build with the tests)
# Needs: bash .ci/setup mingw-w64 wine
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
host=${1:-build/dev}
fail() { echo "windows: $*" >&2; exit 1; }

# Rows of the table that cannot hold on a Windows host, with the reason; every other row must
# give the same standard output, status and files under wine as on Linux.
# - decode_from_a_pipe, encode_from_a_pipe: the input is bash's process substitution, a
#   /dev/fd/N name that only the Linux kernel resolves to the pipe; under wine the read gets
#   other bytes or never ends.
skipped_on_windows=(decode_from_a_pipe encode_from_a_pipe)

cmake --preset mingw >/dev/null
cmake --build --preset mingw >/dev/null
exe=$PWD/build/mingw/vosk.exe
[ -f "$exe" ] || fail "$exe was not built"
[ -f "$host/CMakeCache.txt" ] || cmake -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$host" >/dev/null

# A wine prefix of our own, made once here (its first start is slow and talks on stderr).
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vosk-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/vosk-win-XXXXXX")
cleanup() {
  wineserver -k >/dev/null 2>&1 || true  # the server of this prefix only
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT
wine "$exe" </dev/null >/dev/null 2>&1 || true

listed=$("$host/tests/vosk_tests" --gtest_list_tests --gtest_filter='Table/Cli.*')
for row in "${skipped_on_windows[@]}"; do
  grep -q "^  Runs/$row " <<<"$listed" || fail "the table has no row $row to skip"
done
# gtest's filter: the positive pattern, then "-" and the rows left out, separated by ":".
filter="Table/Cli.*-$(IFS=:; echo "${skipped_on_windows[*]/#/Table/Cli.Runs/}")"
VOSK_TEST_COMMAND="wine $exe" "$host/tests/vosk_tests" --gtest_filter="$filter" --gtest_brief=1 \
  | tee "$work/table.log" || fail "the command-line table fails against vosk.exe"
rows=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$work/table.log")
[ -n "$rows" ] || fail "the command-line table ran no row"

# Every example, both ways, on both hosts: the same messages and the same files.
examples=0
for image in examples/*.bin; do
  examples=$((examples + 1))
  name=$(basename "$image" .bin)
  switch=()
  [ $(($(od -An -tu1 -j6 -N1 "$image") & 128)) -ne 0 ] && switch=(/A)
  for side in linux windows; do
    run=("$host/vosk")
    [ $side = windows ] && run=(wine "$exe")
    "${run[@]}" t "$image" "$work/$name.$side.bas" </dev/null >"$work/$name.$side.t.out"
    "${run[@]}" b "examples/$name.bas" "$work/$name.$side.bin" "${switch[@]}" </dev/null \
      >"$work/$name.$side.b.out"
  done
  for f in bas t.out bin b.out; do
    cmp "$work/$name.linux.$f" "$work/$name.windows.$f" || fail "$name: the $f differ"
  done
  cmp -s "$work/$name.windows.bin" "$image" || fail "$name: vosk.exe makes another image"
done
echo "windows: vosk.exe gives the Linux results in $((SECONDS - start)) s: $rows table rows" \
  "(${#skipped_on_windows[@]} skipped) and $examples examples"
echo "windows: $((rows + examples)) passed, 0 failed, ${#skipped_on_windows[@]} skipped"
