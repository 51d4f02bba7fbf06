#!/usr/bin/env bash
# Checks the sources against .clang-format and, with --tidy BUILD_DIR, .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
clang-format --dry-run -Werror "${sources[@]}"
if [ "${1:-}" = "--tidy" ]; then
  mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^(convert|driver|image|platform)/.*\.cpp$')
  clang-tidy -p "$2" --quiet --warnings-as-errors='*' "${units[@]}" 2>/dev/null
fi
