#!/usr/bin/env bash
# A download whose connection drops at half, going on from the bytes on disk, against the same
# download undisturbed, in one run, alternating round by round. The service limits each
# connection to 20 MB/s; the dropped round has the service cut every content answer after half
# of the file, so that the retry (one second later) asks for the rest by range.
#   figures: the time of each (median of the rounds) and how much of the file the service sent
#   again in a dropped round (from its counters); the retry should fetch only the missing half.
# Usage: bench/transfer/resume.sh [build-dir]
#   BENCH_SIZE_MB (200, in units of 10^6 bytes), BENCH_ROUNDS (3), BENCH_RATE (20000000 bytes/s),
#   BENCH_ZUMO (another zumo to time, e.g. an earlier build's, against this build's service)
set -euo pipefail

build="${1:-build}"
size=$(( ${BENCH_SIZE_MB:-200} * 1000 * 1000 ))
rounds="${BENCH_ROUNDS:-3}"
rate="${BENCH_RATE:-20000000}"

source "$(dirname "$0")/common.sh"
zumo_bin="${BENCH_ZUMO:-}"
find_programs "$build"

start_service_with_file

mkdir -p "$work/out"
: > "$work/fresh.times"; : > "$work/dropped.times"; : > "$work/dropped.sent"
for round in $(seq "$rounds"); do
  for kind in fresh dropped; do
    rm -f "$work/out/source.bin"
    sync
    if [ "$kind" = fresh ]; then
      control "faults?rate_limit=$rate"
    else
      control "faults?rate_limit=$rate&drop_after=$((size / 2))"
    fi
    before="$(sent)"
    timed z get --split 1 "$disk/bench/source.bin" "$work/out" >> "$work/$kind.times"
    after="$(sent)"
    cmp -s "$work/source.bin" "$work/out/source.bin" || { echo "round $round: $kind download differs" >&2; exit 1; }
    [ "$kind" = dropped ] && echo "$((after - before))" >> "$work/dropped.sent"
    echo "round $round: $kind $(tail -1 "$work/$kind.times") s, $((after - before)) bytes sent"
  done
done
control "faults"

fresh="$(median < "$work/fresh.times")"
dropped="$(median < "$work/dropped.times")"
sent_again="$(median < "$work/dropped.sent")"
awk -v f="$fresh" -v d="$dropped" -v s="$sent_again" -v n="$size" 'BEGIN {
  printf "fresh %.2f s, dropped at half and resumed %.2f s (%.2f x fresh); fetched again %.1f %% of the file\n",
    f, d, d / f, (s - n) * 100 / n }'
