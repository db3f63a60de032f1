#!/usr/bin/env bash
# `zumo` transfers beside curl against one local zumoserver, in one run:
#   zumo get of a 1 GiB file, one session and split in 3, against curl of the same content URL
#     targets: one session <= 1.25 x curl; split in 3 no slower than one session
#   zumo put of the same file against curl -T (PUT to a new item)   target <= 1.25 x curl
#   a folder of 1,000 small files: zumo put and zumo get -r, files per second
# Every figure is the median of the rounds (the machine is shared and noisy). The zumo figures
# are whole commands: sign-in, path lookups and the transfer.
# Usage: bench/transfer/run-bench.sh [build-dir]
#   BENCH_SIZE_MIB (1024), BENCH_ROUNDS (5), BENCH_FILES (1000), BENCH_FILE_ROUNDS (3),
#   BENCH_MAX_COUNT (the items per listing page, [Network] MaxCount; the program's 100 if unset)
set -euo pipefail

build="${1:-build}"
size_mib="${BENCH_SIZE_MIB:-1024}"
rounds="${BENCH_ROUNDS:-5}"
file_count="${BENCH_FILES:-1000}"
file_rounds="${BENCH_FILE_ROUNDS:-3}"

source "$(dirname "$0")/common.sh"
find_programs "$build"

echo "preparing a ${size_mib} MiB file of random bytes and $file_count small files"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/source.bin"
make_small_files "$file_count"

start_service "$server_bin" "$zumo_bin"
disk="/Home Dock/Main Disk"
z mkdir "$disk/bench"
remote="$disk/bench"

api="http://$host/svc/api"
token="$(sed -n 's/^Valtoken=//p' "$work/zumo.ini")"
devices="$(curl -s "$api/listDevices?valtoken=$token")"
device="$(echo "$devices" | json 'd["devices"][0]["deviceid"]')"
service="$(echo "$devices" | json '[s for s in d["devices"][0]["services"] if s["name"]=="Main Disk"][0]["serviceid"]')"
new_file() { curl -s "$api/createFile?valtoken=$token&deviceid=$device&serviceid=$service&filename=$1&type=0&parentid=0" | json 'd["file"]["fileid"]'; }
remove_file() { curl -s -o /dev/null "$api/removeFile?valtoken=$token&deviceid=$device&serviceid=$service&fileid=$1"; }
content() { echo "http://$host/svc/files/$token/$device/$service/$1"; }
curl_seconds() { curl -sf -w '%{time_total}' --max-time 600 "$@"; }

# Uploads, alternating: zumo put into the bench folder (removed before each round), curl -T to a
# new item at the top of the service (removed after each round).
echo "upload: zumo put and curl -T, $rounds rounds each"
: > "$work/zumo-put.times"; : > "$work/curl-put.times"
for round in $(seq "$rounds"); do
  z rm "$remote/source.bin" > /dev/null 2>&1 || true
  sync
  timed z put "$work/source.bin" "$remote" >> "$work/zumo-put.times"
  id="$(new_file "curl-$round.bin")"
  sync
  curl_seconds -o /dev/null -T "$work/source.bin" "$(content "$id")" >> "$work/curl-put.times"
  echo >> "$work/curl-put.times"
  remove_file "$id"
done
id="$(z info --json "$remote/source.bin" | json 'd["id"]')"

# Downloads, alternating: curl into a file, zumo get in one session, zumo get split in 3; each
# into an emptied folder on the same file system.
echo "download: curl, zumo get (one session) and zumo get --split 3, $rounds rounds each"
: > "$work/curl-get.times"; : > "$work/zumo-get1.times"; : > "$work/zumo-get3.times"
mkdir -p "$work/down"
for _ in $(seq "$rounds"); do
  rm -f "$work/down/source.bin"; sync
  curl_seconds -o "$work/down/source.bin" "$(content "$id")" >> "$work/curl-get.times"
  echo >> "$work/curl-get.times"
  rm -f "$work/down/source.bin"; sync
  timed z get --split 1 "$remote/source.bin" "$work/down" >> "$work/zumo-get1.times"
  rm -f "$work/down/source.bin"; sync
  timed z get --split 3 "$remote/source.bin" "$work/down" >> "$work/zumo-get3.times"
done
cmp -s "$work/source.bin" "$work/down/source.bin" || { echo "downloaded bytes differ" >&2; exit 1; }

# A folder of small files: up with zumo put, down with zumo get -r.
echo "$file_count small files: zumo put and zumo get -r, $file_rounds rounds each"
: > "$work/small-put.times"; : > "$work/small-get.times"
for _ in $(seq "$file_rounds"); do
  z rm -r "$remote/small" > /dev/null 2>&1 || true
  sync
  timed z put "$work/small" "$remote" >> "$work/small-put.times"
  rm -rf "$work/down/small"; sync
  timed z get -r "$remote/small" "$work/down" >> "$work/small-get.times"
done
diff -r "$work/small" "$work/down/small" > /dev/null || { echo "downloaded small files differ" >&2; exit 1; }

for name in curl-put zumo-put curl-get zumo-get1 zumo-get3 small-put small-get; do
  printf '%-10s %s\n' "$name" "$(tr '\n' ' ' < "$work/$name.times")"
done
python3 - "$size_mib" "$file_count" \
  "$(median < "$work/curl-get.times")" "$(median < "$work/zumo-get1.times")" \
  "$(median < "$work/zumo-get3.times")" "$(median < "$work/curl-put.times")" \
  "$(median < "$work/zumo-put.times")" "$(median < "$work/small-put.times")" \
  "$(median < "$work/small-get.times")" <<'PY'
import sys
mib, files = int(sys.argv[1]), int(sys.argv[2])
curl_get, get1, get3, curl_put, put, small_put, small_get = map(float, sys.argv[3:])
print(f"file: {mib} MiB; medians of the rounds")
print(f"curl GET:              {curl_get:.2f} s ({mib/curl_get:.0f} MiB/s)")
print(f"zumo get, one session: {get1:.2f} s ({mib/get1:.0f} MiB/s), {get1/curl_get:.2f}x curl (target <= 1.25)")
print(f"zumo get, 3 sessions:  {get3:.2f} s ({mib/get3:.0f} MiB/s), {get3/get1:.2f}x one session (target <= 1.00)")
print(f"curl -T PUT:           {curl_put:.2f} s ({mib/curl_put:.0f} MiB/s)")
print(f"zumo put:              {put:.2f} s ({mib/put:.0f} MiB/s), {put/curl_put:.2f}x curl (target <= 1.25)")
print(f"{files} small files: zumo put {small_put:.2f} s ({files/small_put:.0f} files/s), "
      f"zumo get -r {small_get:.2f} s ({files/small_get:.0f} files/s)")
PY
