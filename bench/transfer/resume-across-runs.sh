#!/usr/bin/env bash
# A `zumo get` killed at half and finished by `zumo get --continue`, against the same download
# undisturbed, alternating round by round. The service limits each connection to 20 MB/s; the
# killed round sends SIGKILL to zumo once the service has sent half of the file, and its time is
# that of the second run, `zumo get --continue`, alone.
#   figures: the time of each (median of the rounds) and how much of the file the service sent
#   again for the second run (from its counters); it should fetch only the missing half.
# Usage: bench/transfer/resume-across-runs.sh [build-dir]
#   BENCH_SIZE_MB (200, in units of 10^6 bytes), BENCH_ROUNDS (3), BENCH_RATE (20000000 bytes/s)
set -euo pipefail

build="${1:-build}"
size=$(( ${BENCH_SIZE_MB:-200} * 1000 * 1000 ))
rounds="${BENCH_ROUNDS:-3}"
rate="${BENCH_RATE:-20000000}"

source "$(dirname "$0")/common.sh"
zumo_bin=""
find_programs "$build"

start_service_with_file
control "faults?rate_limit=$rate"

# Starts zumo get in the background and kills it once the service has sent half of the file.
get_killed_at_half() {
  local before pid
  before="$(sent)"
  "$zumo_bin" --config "$work/zumo.ini" get --split 1 "$disk/bench/source.bin" "$work/out" \
    >> "$work/commands.log" 2>&1 &
  pid=$!
  while [ "$(( $(sent) - before ))" -lt "$((size / 2))" ]; do sleep 0.02; done
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
}

mkdir -p "$work/out"
: > "$work/fresh.times"; : > "$work/killed.times"; : > "$work/killed.sent"
for round in $(seq "$rounds"); do
  for kind in fresh killed; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    sync
    if [ "$kind" = fresh ]; then
      before="$(sent)"
      timed z get --split 1 "$disk/bench/source.bin" "$work/out" >> "$work/fresh.times"
      after="$(sent)"
    else
      get_killed_at_half
      before="$(sent)"
      timed z get --continue --split 1 "$disk/bench/source.bin" "$work/out" >> "$work/killed.times"
      after="$(sent)"
      echo "$((after - before))" >> "$work/killed.sent"
    fi
    cmp -s "$work/source.bin" "$work/out/source.bin" || { echo "round $round: $kind download differs" >&2; exit 1; }
    echo "round $round: $kind $(tail -1 "$work/$kind.times") s, $((after - before)) bytes sent by the last run"
  done
done
control "faults"

fresh="$(median < "$work/fresh.times")"
killed="$(median < "$work/killed.times")"
sent_again="$(median < "$work/killed.sent")"
awk -v f="$fresh" -v k="$killed" -v s="$sent_again" -v n="$size" 'BEGIN {
  printf "fresh %.2f s, --continue after a kill at half %.2f s (%.2f x fresh), fetching %.1f %% of the file\n",
    f, k, k / f, s * 100 / n }'
