#!/usr/bin/env bash
# Checks the sources against .clang-format and, with --tidy BUILD_DIR, .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
  # Outside a git checkout: every source but those of the build trees.
  mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
    sed 's|^\./||' | sort)
fi
[ ${#sources[@]} -gt 0 ] || { echo "lint: no sources found" >&2; exit 1; }
clang-format --dry-run -Werror "${sources[@]}"
if [ "${1:-}" = "--tidy" ]; then
  mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^(convert|driver|image|platform)/.*\.cpp$')
  # clang-tidy counts the warnings it suppressed in each unit ("N warnings generated."); that
  # line alone is dropped. Anything else on standard error fails the check, a configuration
  # error too: clang-tidy reports one but still exits with 0.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  status=0
  clang-tidy -p "$2" --quiet --warnings-as-errors='*' "${units[@]}" 2>"$log" || status=$?
  if grep -Ev '^[0-9]+ warnings? generated\.$' "$log" >&2; then
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
fi
