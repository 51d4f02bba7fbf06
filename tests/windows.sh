#!/usr/bin/env bash
# Cross-compiles vosk.exe (preset mingw), packs the Windows zip and unpacks it, then under wine
# runs the command-line test table against the unpacked vosk.exe, runs rows with file names
# outside the ANSI code page, and converts the unpacked examples, comparing every result with
# the Linux build's byte for byte.
# Usage: tests/windows.sh [HOST_BUILD_DIR]   (default build/dev: a Linux build with the tests)
# Needs: bash .ci/setup mingw-w64 wine
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
host=${1:-build/dev}
fail() { echo "windows: $*" >&2; exit 1; }
# Wine turns the Unix arguments into the UTF-16 command line by the locale's character set:
# file names in UTF-8 need a UTF-8 locale (C.UTF-8 is in every Debian system).
export LC_ALL=C.UTF-8

# Rows of the table that cannot hold on a Windows host, with the reason; every other row must
# give the same standard output, status and files under wine as on Linux.
# - decode_from_a_pipe, encode_from_a_pipe: the input is bash's process substitution, a
#   /dev/fd/N name that only the Linux kernel resolves to the pipe; under wine the read gets
#   other bytes or never ends.
# - two_nodes_of_one_device (a row only where the tests may make a device node, as root):
#   Windows has no device nodes to compare; there only regular files are told to be one.
skipped_on_windows=(decode_from_a_pipe encode_from_a_pipe)

[ -f "$host/CMakeCache.txt" ] || cmake -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$host" >/dev/null
linux=$PWD/$host/vosk
version=$({ "$linux" || true; } | tr -d '\r' | sed -n 's/.*Vosk V\([^,]*\),.*/\1/p')
[ -n "$version" ] || fail "no version in the usage text"

cmake --preset mingw >/dev/null
cmake --build --preset mingw >/dev/null
cpack --preset mingw >/dev/null
zip=$PWD/build/mingw/vosk-$version-windows-x64.zip
[ -f "$zip" ] || fail "$zip was not built"

# A wine prefix of our own, made once here (its first start is slow and talks on stderr).
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vosk-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/vosk-win-XXXXXX")
cleanup() {
  wineserver -k >/dev/null 2>&1 || true  # the server of this prefix only
  rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT

# The zip: one folder with the stripped vosk.exe, the users' README, the licence, the examples.
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
folder=$work/unzipped/vosk-$version-windows-x64
expected_files=$(printf '%s\n' LICENSE.txt README.txt vosk.exe \
  $(cd examples && printf 'examples/%s\n' *) | sort)
[ "$(cd "$folder" && find . -type f | sed 's|^\./||' | sort)" = "$expected_files" ] ||
  fail "the zip holds other files: $(cd "$folder" && find . -type f | sort | tr '\n' ' ')"
cmp -s "$folder/README.txt" doc/README.users.md || fail "README.txt is not the users' README"
cmp -s "$folder/LICENSE.txt" LICENSE || fail "LICENSE.txt is not the licence"
x86_64-w64-mingw32-nm "$folder/vosk.exe" 2>&1 | grep -q 'no symbols' ||
  fail "vosk.exe in the zip is not stripped"
exe=$folder/vosk.exe
wine "$exe" </dev/null >/dev/null 2>&1 || true

listed=$("$host/tests/vosk_tests" --gtest_list_tests --gtest_filter='Table/Cli.*')
if grep -q "^  Runs/two_nodes_of_one_device " <<<"$listed"; then
  skipped_on_windows+=(two_nodes_of_one_device)
fi
for row in "${skipped_on_windows[@]}"; do
  grep -q "^  Runs/$row " <<<"$listed" || fail "the table has no row $row to skip"
done
# gtest's filter: the positive pattern, then "-" and the rows left out, separated by ":".
filter="Table/Cli.*-$(IFS=:; echo "${skipped_on_windows[*]/#/Table/Cli.Runs/}")"
VOSK_TEST_COMMAND="wine $exe" "$host/tests/vosk_tests" --gtest_filter="$filter" --gtest_brief=1 \
  | tee "$work/table.log" || fail "the command-line table fails against vosk.exe"
rows=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$work/table.log")
[ -n "$rows" ] || fail "the command-line table ran no row"

# File names outside the ANSI code page (Cyrillic, Greek, CJK), in the arguments and for the
# same-file check. Each row runs in a fresh folder under Linux and under wine: both must print
# the expected text, end with the expected status and leave the same files.
# name_row NAME STATUS STDOUT SETUP ARGS...: SETUP is a shell command run in the folder first.
names=0
name_row() {
  local name=$1 status=$2 expected=$3 setup=$4
  shift 4
  local side run got
  for side in linux windows; do
    mkdir -p "$work/names/$side/$name"
    (cd "$work/names/$side/$name" && eval "$setup")
    run=("$linux")
    [ $side = windows ] && run=(wine "$exe")
    got=0
    (cd "$work/names/$side/$name" && "${run[@]}" "$@" </dev/null >"../$name.out") || got=$?
    [ "$got" -eq "$status" ] || fail "$name: $side ended with $got, not $status"
    [ "$(od -An -c "$work/names/$side/$name.out")" = "$(printf "$expected" | od -An -c)" ] ||
      fail "$name: $side printed $(od -An -c "$work/names/$side/$name.out")"
  done
  diff -r "$work/names/linux/$name" "$work/names/windows/$name" >&2 ||
    fail "$name: vosk.exe leaves other files than the Linux build"
  names=$((names + 1))
}
decoded='Decodeing sucessful!\r\n'
encoded='Encoding sucessful! 127 bytes used.\r\n'
same='Input and output are the same file!\r\n'
hello_bin="cp '$PWD/examples/hello.bin' привет.bin"
hello_bas="cp '$PWD/examples/hello.bas' 日本.bas"
name_row decode_to_a_cjk_name 0 "$decoded" "$hello_bin" t привет.bin 日本.bas
name_row encode_to_a_greek_name 0 "$encoded" "$hello_bas" b 日本.bas Ελληνικά.bin
name_row lower_case_switch_refused 1 'Illegal switch!\r\n' "$hello_bas" b 日本.bas привет.bin /a
name_row dash_switch_accepted 0 "$encoded" "$hello_bas" b 日本.bas привет.bin -A
name_row into_a_cyrillic_folder 0 "$decoded" "$hello_bin && mkdir папка" \
  t привет.bin папка/日本.bas
name_row missing_input 1 'Error opening input file\r\n' "" t нет.bin 日本.bas
name_row input_is_a_folder 1 'Error opening input file\r\n' "mkdir 文件夹" t 文件夹 日本.bas
name_row same_name 1 "$same" "$hello_bin" t привет.bin привет.bin
name_row same_file_through_a_folder 1 "$same" "mkdir папка && cd папка && $hello_bin" \
  t папка/привет.bin ./папка/../папка/привет.bin
name_row same_file_by_hard_link 1 "$same" "$hello_bin && ln привет.bin Ωμέγα.bin" \
  t привет.bin Ωμέγα.bin
name_row same_file_by_symbolic_link 1 "$same" "$hello_bas && ln -s 日本.bas 東京.bas" \
  b 日本.bas 東京.bas
[ "$(od -An -tu1 -j6 -N1 "$work/names/windows/dash_switch_accepted/привет.bin")" -ge 128 ] ||
  fail "dash_switch_accepted: the image is not flagged as autorun"

# Every example of the unpacked zip, both ways, run from the unpacked folder under wine, and
# by the Linux build: the same messages and the same files.
examples=0
for image in examples/*.bin; do
  examples=$((examples + 1))
  name=$(basename "$image" .bin)
  switch=()
  [ $(($(od -An -tu1 -j6 -N1 "$image") & 128)) -ne 0 ] && switch=(/A)
  "$linux" t "$image" "$work/$name.linux.bas" </dev/null >"$work/$name.linux.t.out"
  "$linux" b "examples/$name.bas" "$work/$name.linux.bin" "${switch[@]}" </dev/null \
    >"$work/$name.linux.b.out"
  (
    cd "$folder"
    wine vosk.exe t "examples/$name.bin" "$name.bas" </dev/null >"$work/$name.windows.t.out"
    wine vosk.exe b "examples/$name.bas" "$name.bin" "${switch[@]}" </dev/null \
      >"$work/$name.windows.b.out"
  )
  mv "$folder/$name.bas" "$work/$name.windows.bas"
  mv "$folder/$name.bin" "$work/$name.windows.bin"
  for f in bas t.out bin b.out; do
    cmp "$work/$name.linux.$f" "$work/$name.windows.$f" || fail "$name: the $f differ"
  done
  cmp -s "$work/$name.windows.bin" "$image" || fail "$name: vosk.exe makes another image"
done
echo "windows: vosk.exe from $(basename "$zip") gives the Linux results in" \
  "$((SECONDS - start)) s: $rows table rows (${#skipped_on_windows[@]} skipped), $names rows" \
  "of names outside the ANSI code page and $examples examples"
echo "windows: $((rows + names + examples)) passed, 0 failed, ${#skipped_on_windows[@]} skipped"
