#!/usr/bin/env bash
# Builds the Debian package (preset pkg), checks its metadata and files, runs lintian on it
# (failing on any error or warning), installs it with dpkg, runs the installed vosk on the
# installed examples, and removes the package again.
# As root it installs into the system itself (it refuses if a vosk package is there already);
# otherwise into a fresh dpkg root in a temporary folder, which is as clean as a state gets.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
fail() { echo "deb_test: $*" >&2; exit 1; }
if ! command -v lintian >/dev/null; then
  [ "$(id -u)" -eq 0 ] || fail "lintian is missing: bash .ci/setup lintian (as root) installs it"
  bash .ci/setup lintian
fi

cmake --preset pkg >/dev/null
cmake --build --preset pkg >/dev/null
cpack --preset pkg >/dev/null

# The Debian version is the tool's own, from its usage text (V1.21C), with package revision 1.
version=$({ build/pkg/vosk || true; } | tr -d '\r' | sed -n 's/.*Vosk V\([^,]*\),.*/\1/p')
[ -n "$version" ] || fail "no version in the usage text"
deb=build/pkg/vosk_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "$deb was not built"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vosk ] || fail "Package is $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version is $(field Version), not ${version}-1"
[ "$(field Section)" = otherosfs ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The binary is static, so the package depends on nothing.
[ -z "$(field Depends)" ] || fail "Depends is $(field Depends)"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vosk ./usr/share/man/man1/vosk.1.gz ./usr/share/doc/vosk/README.md \
  ./usr/share/doc/vosk/copyright ./usr/share/doc/vosk/changelog.Debian.gz \
  ./usr/share/lintian/overrides/vosk \
  ./usr/share/doc/vosk/examples/hello.bin ./usr/share/doc/vosk/examples/hello.bas; do
  grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done

# Every tag lintian finds, informational and pedantic ones included, is shown; the overrides
# in the package (packaging/deb/lintian-overrides) give the reason for each one they silence.
lintian_status=0
lintian_out=$(lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1) ||
  lintian_status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
[ "$lintian_status" -eq 0 ] && ! grep -q '^[EW]: ' <<<"$lintian_out" ||
  fail "lintian reports errors or warnings"

work=$(mktemp -d "${TMPDIR:-/tmp}/vosk-deb-XXXXXX")
if [ "$(id -u)" -eq 0 ]; then
  root=/
  dpkg_cmd=(dpkg)
  if dpkg-query -W -f='${Status}' vosk 2>/dev/null | grep -q "ok installed"; then
    fail "a vosk package is installed already; remove it first (dpkg -r vosk)"
  fi
  [ ! -e /usr/bin/vosk ] || fail "/usr/bin/vosk exists and belongs to no package"
else
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  touch "$root/var/lib/dpkg/status"
  dpkg_cmd=(dpkg --force-not-root --force-script-chrootless --root="$root"
    --admindir="$root/var/lib/dpkg" --log=/dev/null)
fi
cleanup() {
  "${dpkg_cmd[@]}" --purge vosk >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

"${dpkg_cmd[@]}" -i "$deb" >/dev/null
bin=${root%/}/usr/bin/vosk
docs=${root%/}/usr/share/doc/vosk
[ -x "$bin" ] || fail "$bin is not installed"
[ -f "${root%/}/usr/share/man/man1/vosk.1.gz" ] || fail "the man page is not installed"

set +e
usage=$("$bin")
status=$?
set -e
[ "$status" -eq 1 ] || fail "vosk without arguments ended with $status"
grep -q "Vosk V${version}," <<<"$usage" || fail "unexpected usage text: $usage"
for image in "$docs"/examples/*.bin; do
  name=$(basename "$image" .bin)
  switch=()
  [ $(($(od -An -tu1 -j6 -N1 "$image") & 128)) -ne 0 ] && switch=(/A)
  out=$("$bin" t "$image" "$work/$name.bas")
  [ "$out" = $'Decodeing sucessful!\r' ] || fail "t $name.bin printed: $out"
  "$bin" b "$work/$name.bas" "$work/$name.bin" "${switch[@]}" >/dev/null
  cmp -s "$image" "$work/$name.bin" || fail "$name.bin does not come back from its listing"
done

"${dpkg_cmd[@]}" --purge vosk >/dev/null
[ ! -e "$bin" ] || fail "$bin is still there after removal"
if [ "$root" = / ] && dpkg-query -W -f='${Status}' vosk 2>/dev/null | grep -q "ok installed"; then
  fail "vosk is still installed"
fi
echo "deb_test: $(basename "$deb") installed, ran and removed in $((SECONDS - start)) s"
