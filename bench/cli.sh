#!/usr/bin/env bash
# Whole-process benchmark: vosk t and vosk b on the largest program an image holds, each
# against the floor (bench/floor.c: a plain stdio copy of the same input, linked the same way).
# Prints, side by side from one run: median wall times and their ratio (hyperfine, in rounds),
# instruction totals (callgrind) and peak resident memory (/usr/bin/time -v).
#
#   bash bench/cli.sh [build-dir]     (default build/bench, configured by the bench preset)
#
# ROUNDS (default 25) hyperfine runs of RUNS (default 100) runs of each command; extra hyperfine
# options may be given in HYPERFINE_OPTS.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/bench}
bash .ci/setup hyperfine valgrind time jq libbenchmark-dev

if [ "$build" = build/bench ]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench
else
  cmake --build "$build" --target vosk
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor, linked like the release vosk (CMakeLists.txt, VOSK_STATIC).
cc -O2 -static -Wl,--gc-sections -o "$work/floor.linked" bench/floor.c
# Both binaries run from copies made the same way: how a file came into the page cache changes
# how much of it a run maps at once, and so its peak resident memory (the same floor binary
# was seen at 556 KB as the linker wrote it and at 644 KB as a copy).
vosk=$work/vosk floor=$work/floor
cp "$build/vosk" "$vosk"
cp "$work/floor.linked" "$floor"

# The largest program: examples/curves.bin, as long as a program can be (7667 bytes of records,
# 7668 used with the end marker), as the tests check.
cp examples/curves.bin "$work/largest.bin"
"$vosk" b examples/curves.bas "$work/probe.bin" | tr -d '\r' | grep -q '^Encoding sucessful! 7668 bytes used.$' ||
  {
    echo "examples/curves.bas no longer fills an image" >&2
    exit 1
  }
# What vosk b is timed on: the listing that vosk t writes from that image.
"$vosk" t "$work/largest.bin" "$work/largest.txt" >/dev/null
image=$work/largest.bin listing=$work/largest.txt
echo "largest program: examples/curves.bin; image $(stat -c %s "$image") bytes," \
  "listing $(stat -c %s "$listing") bytes"
echo

# Wall time: the four commands side by side in each of several hyperfine runs, without a shell
# in between. The machine's load drifts within a run, so each round gives each vosk median
# against the floor's of the same round, and the rounds' middle ratio is the figure.
rounds=${ROUNDS:-25} runs=${RUNS:-100}
for round in $(seq "$rounds"); do
  # shellcheck disable=SC2086
  hyperfine -N --warmup 20 --runs "$runs" --style none --export-json "$work/times$round.json" \
    ${HYPERFINE_OPTS:-} \
    -n "floor (image)" "$floor $image $work/out1" \
    -n "vosk t" "$vosk t $image $work/out2" \
    -n "floor (listing)" "$floor $listing $work/out3" \
    -n "vosk b" "$vosk b $listing $work/out4" >/dev/null
done
median_of() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# A command's median time, the middle one of the rounds.
median() {
  for round in $(seq "$rounds"); do
    jq -r --arg n "$1" '.results[] | select(.command == $n) | .median' "$work/times$round.json"
  done | median_of
}
# The middle of the rounds' ratios of medians, vosk's over the floor's.
wall_ratio() {
  for round in $(seq "$rounds"); do
    jq -r --arg a "$1" --arg b "$2" \
      '([.results[] | select(.command == $a) | .median][0]) /
       ([.results[] | select(.command == $b) | .median][0])' "$work/times$round.json"
  done | median_of | awk '{ printf "%.3f", $1 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.3f ms", s * 1000 }'; }

# Instructions: callgrind's total for the whole process, start-up included.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1
  sed -n 's/^summary: *//p' "$work/callgrind.out"
}
# Peak memory: the maximum resident set, the least of five runs.
peak_kb() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
  done | sort -n | head -n 1
}

# Start-up scans the environment (glibc's tunables), a few hundred instructions per variable,
# in both programs alike: the ratio of instructions depends on it, their difference does not.
echo
echo "environment: $(env | wc -l) variables, $(env | wc -c) bytes"
printf '%-8s %12s %12s %7s %12s %12s %7s %9s %9s %9s %7s\n' "" "median" "floor" "ratio" \
  "instr" "floor" "ratio" "beyond" "peak KB" "floor" "ratio"
row() { # name, input, vosk arguments...
  local name=$1 input=$2 floor_name=$3
  shift 3
  local t f i fl r fr
  t=$(median "$name") f=$(median "$floor_name")
  i=$(instructions "$vosk" "$@") fl=$(instructions "$floor" "$input" "$work/out")
  r=$(peak_kb "$vosk" "$@") fr=$(peak_kb "$floor" "$input" "$work/out")
  printf '%-8s %12s %12s %7s %12s %12s %7s %9s %9s %9s %7s\n' "$name" "$(ms "$t")" "$(ms "$f")" \
    "$(wall_ratio "$name" "$floor_name")" "$i" "$fl" "$(ratio "$i" "$fl")" "$((i - fl))" "$r" "$fr" \
    "$(ratio "$r" "$fr")"
}
row "vosk t" "$image" "floor (image)" t "$image" "$work/out"
row "vosk b" "$listing" "floor (listing)" b "$listing" "$work/out"
