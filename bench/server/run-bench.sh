#!/usr/bin/env bash
# Download and upload of a 1 GiB file with curl against zumoserver, and the same download
# from a static nginx on this machine, in one run. Prints the times and the two ratios:
#   download(zumoserver) / download(nginx)   target <= 1.25
#   upload(zumoserver) / download(zumoserver) target <= 1.5
# Usage: bench/server/run-bench.sh [build-dir]   (nginx must be installed: apt-get install nginx)
set -euo pipefail

build="${1:-build}"
server_bin="$build/server/zumoserver"
[ -x "$server_bin" ] || { echo "no $server_bin: build the zumoserver target first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is needed for the comparison (apt-get install nginx)" >&2; exit 1; }
size_mib="${BENCH_SIZE_MIB:-1024}"
rounds="${BENCH_ROUNDS:-5}"

source "$(dirname "$0")/local-service.sh"

echo "preparing a ${size_mib} MiB file of random bytes"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/source.bin"

start_zumoserver "$server_bin"
new_file() { curl -s "$api/createFile?valtoken=$token&deviceid=$device&serviceid=$service&filename=$1&type=0&parentid=0" | json 'd["file"]["fileid"]'; }

# Static nginx serving the very file the service stores.
start_nginx

seconds() { curl -sf -o /dev/null -w '%{time_total}' --max-time 600 "$@"; }
# The median of the rounds: single rounds swing with whatever else the machine is doing.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each round uploads a new file, as the client does (it makes the item, then sends the body);
# the disk cache is flushed before each timed transfer so that no earlier round's write-back
# runs during it. Just before each round the source file is read once more (curl reads it from
# memory, as the downloads read theirs) and 1.6 GiB of memory is touched and let go: on a
# virtual machine that reports freed pages to its host (virtio-balloon free page reporting),
# the first touch of such a page waits for the host, and the upload is the only transfer here
# that fills new page cache (BENCH_NO_PRETOUCH=1 leaves this out).
echo "upload (PUT) to zumoserver, $rounds rounds"
: > "$work/up.times"
for round in $(seq "$rounds"); do
  file_id="$(new_file "bench-$round.bin")"
  content="http://$host/svc/files/$token/$device/$service/$file_id"
  sync
  cat "$work/source.bin" > /dev/null
  [ -n "${BENCH_NO_PRETOUCH:-}" ] || python3 -c "b = bytearray(1600 * 1024 * 1024)"
  seconds -T "$work/source.bin" "$content" >> "$work/up.times"; echo >> "$work/up.times"
  if [ "$round" -lt "$rounds" ]; then # keep the memory the cache uses the same in every round
    curl -s -o /dev/null "$api/removeFile?valtoken=$token&deviceid=$device&serviceid=$service&fileid=$file_id"
  fi
done
up="$(median < "$work/up.times")"
sync
stored="$(curl -s "$api/getFile?valtoken=$token&deviceid=$device&serviceid=$service&fileid=$file_id" | json 'd["file"]["size"]')"
[ "$stored" = "$((size_mib * 1024 * 1024))" ] || { echo "stored size $stored is wrong" >&2; exit 1; }
for _ in $(seq 1 100); do curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$nginx_port/$file_id" && break; sleep 0.1; done

echo "download from zumoserver and nginx, $rounds rounds each, alternating"
: > "$work/zs.times"; : > "$work/nginx.times"
for _ in $(seq "$rounds"); do
  seconds "$content" >> "$work/zs.times"; echo >> "$work/zs.times"
  seconds "http://127.0.0.1:$nginx_port/$file_id" >> "$work/nginx.times"; echo >> "$work/nginx.times"
done
down="$(median < "$work/zs.times")"
nginx_down="$(median < "$work/nginx.times")"

echo "rounds (s): upload $(tr '\n' ' ' < "$work/up.times")| download $(tr '\n' ' ' < "$work/zs.times")| nginx $(tr '\n' ' ' < "$work/nginx.times")"
python3 - "$size_mib" "$down" "$nginx_down" "$up" <<'PY'
import sys
mib, down, ngx, up = int(sys.argv[1]), *map(float, sys.argv[2:])
print(f"file: {mib} MiB (median of the rounds)")
print(f"zumoserver download: {down:.2f} s ({mib/down:.0f} MiB/s)")
print(f"nginx download:      {ngx:.2f} s ({mib/ngx:.0f} MiB/s)")
print(f"zumoserver upload:   {up:.2f} s ({mib/up:.0f} MiB/s)")
print(f"download vs nginx:   {down/ngx:.2f}x (target <= 1.25)")
print(f"upload vs download:  {up/down:.2f}x (target <= 1.5)")
PY
