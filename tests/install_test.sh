#!/usr/bin/env bash
# Installs a configured build into a temporary prefix and runs the installed binary on the
# installed examples: each image decodes to a listing that encodes back to the same image.
# Usage: tests/install_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/vosk-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_test: $*" >&2; exit 1; }
for f in bin/vosk share/man/man1/vosk.1 share/doc/vosk/README.md share/doc/vosk/LICENSE; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/vosk" ] || fail "bin/vosk is not executable"

examples="$prefix/share/doc/vosk/examples"
count=0
for image in "$examples"/*.bin; do
  name=$(basename "$image" .bin)
  [ -f "$examples/$name.bas" ] || fail "$name.bas is not installed beside $name.bin"
  switch=()
  # Bit 15 of the length field (the high byte at offset 6) flags an autorun image.
  flags=$(od -An -tu1 -j6 -N1 "$image" | tr -d ' ')
  [ $((flags & 128)) -ne 0 ] && switch=(/A)
  out=$("$prefix/bin/vosk" t "$image" "$prefix/$name.bas")
  [ "$out" = $'Decodeing sucessful!\r' ] || fail "t $name.bin printed: $out"
  out=$("$prefix/bin/vosk" b "$prefix/$name.bas" "$prefix/$name.bin" "${switch[@]}")
  [[ "$out" == "Encoding sucessful! "*" bytes used."$'\r' ]] || fail "b $name.bas printed: $out"
  cmp -s "$image" "$prefix/$name.bin" || fail "$name.bin does not come back from its listing"
  count=$((count + 1))
done
[ "$count" -ge 4 ] || fail "only $count examples are installed"
echo "install_test: $count examples round-trip through the installed vosk"
