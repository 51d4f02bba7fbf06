#!/usr/bin/env bash
# Builds the fuzz preset and runs each fuzz target for SECONDS (default 60); fails on any
# finding. Further arguments go to libFuzzer, e.g. `fuzz/run.sh 3600 -jobs=8 -workers=8`.
# The corpora grow in build/fuzz/fuzz/corpus/ from run to run; a finding is saved in
# build/fuzz/fuzz/findings/ and can be replayed with `build/fuzz/fuzz/decode_fuzz FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

dir=$PWD/build/fuzz/fuzz
status=0
for target in decode_fuzz encode_fuzz labels_fuzz; do
  # An image behind an ssc header is 8704 bytes, and nothing behind an image is read; a
  # listing longer than 8192 bytes can only be refused, and long inputs slow every run down.
  case $target in
    decode_fuzz) max_len=8704 ;;
    encode_fuzz | labels_fuzz) max_len=8192 ;;
  esac
  # A labelled listing is a listing: the encoder's seeds serve it too.
  seeds=$dir/seeds/${target%_fuzz}
  [ "$target" = labels_fuzz ] && seeds=$dir/seeds/encode
  corpus=$dir/corpus/$target
  findings=$dir/findings/$target
  logs=$dir/logs/$target
  mkdir -p "$corpus" "$findings"
  rm -rf "$logs" && mkdir -p "$logs" && touch "$logs/started"
  echo "== $target for ${seconds}s"
  # With -jobs libFuzzer writes one fuzz-N.log per job into the current folder.
  if ! (cd "$logs" && "$dir/$target" -max_total_time="$seconds" -max_len="$max_len" \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
          "$@" "$corpus" "$seeds" >"$logs/main.log" 2>&1); then
    status=1
  fi
  # Findings of earlier runs stay for replaying; only this run's fail it.
  if [ -n "$(find "$findings" -type f -newer "$logs/started")" ]; then status=1; fi
  # In jobs mode main.log repeats each job's log, so count the job logs alone.
  counted=("$logs"/fuzz-*.log)
  [ -e "${counted[0]}" ] || counted=("$logs/main.log")
  runs=$(cat "${counted[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' |
         awk '{n += $1} END {print n + 0}')
  echo "$target: $runs executions, corpus $(ls "$corpus" | wc -l) inputs"
  if [ $status -ne 0 ]; then
    tail -n 40 "$logs"/*.log
    echo "$target: FINDING (see $findings)"
    break
  fi
done
exit $status
