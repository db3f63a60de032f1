#!/usr/bin/env bash
# Three downloads of 100 MiB each at once under one bandwidth limit of 20 MiB/s: 300 MiB at
# 20 MiB/s is 15 s; the target is 15 s within 5 % (14.25 s to 15.75 s) for the whole `zumo get`
# (sign-in and path lookups included). An unlimited run of the same command alternates with
# each limited one, to show what the link would take without the limit.
# Usage: bench/transfer/bwlimit.sh [build-dir]
#   BENCH_SIZE_MIB (100), BENCH_ROUNDS (3), BENCH_LIMIT (20M)
set -euo pipefail

build="${1:-build}"
size_mib="${BENCH_SIZE_MIB:-100}"
rounds="${BENCH_ROUNDS:-3}"
limit="${BENCH_LIMIT:-20M}"

source "$(dirname "$0")/common.sh"
zumo_bin=""
find_programs "$build"

start_service "$server_bin" "$zumo_bin"
# The three run at once (the program's default is two downloads at a time).
printf '[ExtOptions]\nMaxDownload=3\n' >> "$work/zumo.ini"
disk="/Home Dock/Main Disk"
z mkdir "$disk/bench"
remote="$disk/bench"
echo "preparing three files of $size_mib MiB of random bytes"
for name in a b c; do
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/$name.bin"
  z put "$work/$name.bin" "$remote" > /dev/null
done

echo "three downloads at once, limited to $limit and unlimited, $rounds rounds each (load: $(cut -d' ' -f1-3 /proc/loadavg))"
: > "$work/limited.times"; : > "$work/free.times"
for _ in $(seq "$rounds"); do
  rm -rf "$work/down"; mkdir -p "$work/down"; sync
  timed z --bwlimit "$limit" get "$remote/a.bin" "$remote/b.bin" "$remote/c.bin" "$work/down" \
    >> "$work/limited.times"
  for name in a b c; do
    cmp -s "$work/$name.bin" "$work/down/$name.bin" || { echo "downloaded bytes differ" >&2; exit 1; }
  done
  rm -rf "$work/down"; mkdir -p "$work/down"; sync
  timed z --bwlimit off get "$remote/a.bin" "$remote/b.bin" "$remote/c.bin" "$work/down" \
    >> "$work/free.times"
done
echo "limited to $limit: $(tr '\n' ' ' < "$work/limited.times")s, median $(median < "$work/limited.times") s"
echo "unlimited:        $(tr '\n' ' ' < "$work/free.times")s, median $(median < "$work/free.times") s"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
