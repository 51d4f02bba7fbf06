#!/usr/bin/env bash
# The command line built for node (build/wasm/vosk.js, installed as bin/vosk.js): converts every
# example both ways beside the native binary, comparing the output files, the console text and
# the status byte for byte, then runs the command-line and fault tables against it.
# Usage: tests/node_cli.sh [WASM_BUILD_DIR [HOST_BUILD_DIR]]   (default build/wasm, build/dev)
# Needs: the wasm preset built (bash .ci/setup emscripten), and a native build with the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
wasm=${1:-build/wasm}
host=${2:-build/dev}
fail() { echo "node_cli: $*" >&2; exit 1; }
[ -f "$wasm/vosk.js" ] || fail "$wasm/vosk.js is not built (cmake --preset wasm && cmake --build --preset wasm)"
[ -x "$host/tests/vosk_tests" ] || fail "$host/tests/vosk_tests is not built"
node_vosk="node $PWD/$wasm/vosk.js"
native=$PWD/$host/vosk

# Rows that need what node's file layer, as Emscripten gives it, lacks; every other row must give
# the same standard output, status and files under node as the native binary.
# - decode_from_a_pipe, encode_from_a_pipe: node reads every file at a position, which a pipe
#   has not, so that reading a pipe fails ("Error reading input file").
# - output_locked_by_another_program, input_locked_by_another_program,
#   interrupted_while_waiting_for_a_lock: the file layer takes no locks (flock does nothing),
#   so the run neither waits nor says so.
# - output_is_standard_output_past_the_size_limit: standard output has no file number there to
#   tell a regular file by, so its bytes are written as they come, and the head of the listing
#   stays where the limit cut it.
skipped=(decode_from_a_pipe encode_from_a_pipe output_locked_by_another_program
  input_locked_by_another_program interrupted_while_waiting_for_a_lock
  output_is_standard_output_past_the_size_limit)

work=$(mktemp -d "${TMPDIR:-/tmp}/vosk-node-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each example, t of its image and b of its listing (with /A for autorun), both ways.
examples=0
for image in examples/*.bin; do
  name=$(basename "$image" .bin)
  switch=()
  [ "$name" = autorun ] && switch=(/A)
  for step in "t $name.bin $name.out.bas" "b $name.bas $name.out.bin"; do
    read -r operation input output <<<"$step"
    for side in native node; do
      mkdir -p "$work/$side"
      cp "examples/$name.bin" "examples/$name.bas" "$work/$side/"
      run=("$native")
      [ $side = node ] && run=($node_vosk)
      status=0
      (cd "$work/$side" && "${run[@]}" "$operation" "$input" "$output" "${switch[@]}" \
        >"$output.console" 2>"$output.err") || status=$?
      echo "$status" >"$work/$side/$output.status"
    done
    for part in "$output" "$output.console" "$output.err" "$output.status"; do
      cmp -s "$work/native/$part" "$work/node/$part" ||
        fail "$operation of examples/$input: $part differs from the native binary's"
    done
    examples=$((examples + 1))
  done
done
echo "node_cli: $examples conversions of the examples as the native binary gives them"

listed=$("$host/tests/vosk_tests" --gtest_list_tests --gtest_filter='Table/Cli.*:Table/Fault.*')
for row in "${skipped[@]}"; do
  grep -q "^  Runs/$row " <<<"$listed" || fail "the tables have no row $row to skip"
done
excluded=$(printf 'Table/Cli.Runs/%s:' "${skipped[@]}")$(printf 'Table/Fault.Runs/%s:' "${skipped[@]}")
VOSK_TEST_COMMAND="$node_vosk" "$host/tests/vosk_tests" \
  --gtest_filter="Table/Cli.*:Table/Fault.*-${excluded%:}" --gtest_brief=1 \
  | tee "$work/table.log" || fail "the command-line tables fail against vosk.js"
rows=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$work/table.log")
[ -n "$rows" ] || fail "the command-line tables ran no row"
echo "node_cli: $rows rows of the command-line tables as the native binary gives them"
