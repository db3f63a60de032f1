#!/usr/bin/env bash
# A folder of 1,000 small files (1 byte to 16 KiB) up and down, zumo against curl doing the same
# requests over kept-alive connections, alternating round by round:
#   up:   zumo put of the folder   /  one curl process making the items (createFile --next ...)
#         and one sending the bodies (PUT --next ...)
#   down: zumo get -r of the folder /  one curl process fetching the bodies (GET --next ...)
# The zumo figures are whole commands (start, kept token, path lookups, transfers, end).
# Both speak TLS (zumo with the FullSSL setting), or both plain HTTP with BENCH_TLS=0.
# Targets: zumo at most 1.0 x curl's time both ways, and at least 1,000 files/s down.
# Usage: bench/transfer/small-files.sh [build-dir]   BENCH_FILES (1000), BENCH_ROUNDS (5),
#        BENCH_TLS (1)
set -euo pipefail

build="${1:-build}"
zumo_bin="$(realpath "$build/cli/zumo")"
server_bin="$build/server/zumoserver"
count="${BENCH_FILES:-1000}"
rounds="${BENCH_ROUNDS:-5}"
tls="${BENCH_TLS:-1}"
source "$(dirname "$0")/common.sh"

make_small_files "$count"
start_service "$server_bin" "$zumo_bin"
disk="/Home Dock/Main Disk"
z mkdir "$disk/zumo" > /dev/null

# curl speaks to the same port the program does, with the same scheme: TLS with the service's
# certificate (zumo sends its web calls and bodies over TLS only with FullSSL on), or plain HTTP.
if [ "$tls" = 1 ]; then
  sed -i '/^\[Network\]/a FullSSL=1' "$work/zumo.ini"
  base="https://localhost:${host##*:}/svc"
else
  base="http://localhost:${host##*:}/svc"
fi
token="$(sed -n 's/^Valtoken=//p' "$work/zumo.ini")"
devices="$(curl -s --cacert "$work/data/cert.pem" "$base/api/listDevices?valtoken=$token")"
device="$(echo "$devices" | json 'd["devices"][0]["deviceid"]')"
service="$(echo "$devices" | json '[s for s in d["devices"][0]["services"] if s["name"]=="Main Disk"][0]["serviceid"]')"
ids="valtoken=$token&deviceid=$device&serviceid=$service"
c() { curl -sf --cacert "$work/data/cert.pem" "$@"; }

# One round of curl uploading: a new folder, its items in one process, their bodies in another.
curl_put() {
  local round="$1" folder args=()
  folder="$(c "$base/api/createFile?$ids&filename=curl-$round&type=1&parentid=0" | json 'd["file"]["fileid"]')"
  for i in $(seq 1 "$count"); do
    args+=(--next -s --cacert "$work/data/cert.pem" "$base/api/createFile?$ids&filename=file-$i.bin&type=0&parentid=$folder")
  done
  curl "${args[@]:1}" | python3 -c 'import json,sys,re
for m in re.finditer(r"\{\"file\":\{[^}]*\}\}", sys.stdin.read()): print(json.loads(m.group(0))["file"]["fileid"])' > "$work/ids-$round"
  args=()
  local i=1
  while read -r id; do
    args+=(--next -s -o /dev/null --cacert "$work/data/cert.pem" -T "$work/small/file-$i.bin" "$base/files/$token/$device/$service/$id")
    i=$((i + 1))
  done < "$work/ids-$round"
  curl "${args[@]:1}"
  [ "$(wc -l < "$work/ids-$round")" = "$count" ]
}
# One round of curl downloading the bodies of round 1's items into an emptied folder.
curl_get() {
  local args=() i=1
  while read -r id; do
    args+=(--next -s --cacert "$work/data/cert.pem" -o "$work/curl-down/file-$i.bin" "$base/files/$token/$device/$service/$id")
    i=$((i + 1))
  done < "$work/ids-1"
  curl "${args[@]:1}"
}
zumo_put() { z put "$work/small" "$disk/zumo"; }
zumo_get() { z get -r "$disk/zumo/small" "$work/down"; }

: > "$work/zp"; : > "$work/cp"; : > "$work/zg"; : > "$work/cg"
# What each round starts from is made before it and not timed: no remote folder of that name,
# an empty local destination.
for round in $(seq 1 "$rounds"); do
  z_rm "$disk/zumo/small"; sync
  timed zumo_put >> "$work/zp"
  sync; timed curl_put "$round" >> "$work/cp"
done
for round in $(seq 1 "$rounds"); do
  fresh "$work/down"; timed zumo_get >> "$work/zg"
  fresh "$work/curl-down"; timed curl_get >> "$work/cg"
done
diff -r "$work/small" "$work/down/small" > /dev/null || { echo "zumo's download differs" >&2; exit 1; }
diff -r "$work/small" "$work/curl-down" > /dev/null || { echo "curl's download differs" >&2; exit 1; }
python3 - "$count" "$(median < "$work/zp")" "$(median < "$work/cp")" "$(median < "$work/zg")" "$(median < "$work/cg")" \
  "$(paste -sd' ' "$work/zp")" "$(paste -sd' ' "$work/cp")" "$(paste -sd' ' "$work/zg")" "$(paste -sd' ' "$work/cg")" \
  "$([ "$tls" = 1 ] && echo TLS || echo plain HTTP)" <<'PY'
import sys
n = int(sys.argv[1]); zp, cp, zg, cg = map(float, sys.argv[2:6]); scheme = sys.argv[10]
print(f"{n} small files, medians of the rounds ({scheme}, loopback)")
print(f"up:   zumo put {zp:.2f} s ({n/zp:.0f} files/s)   curl {cp:.2f} s   zumo/curl {zp/cp:.2f} x")
print(f"down: zumo get -r {zg:.2f} s ({n/zg:.0f} files/s)   curl {cg:.2f} s   zumo/curl {zg/cg:.2f} x")
print("rounds: zumo put", sys.argv[6], "| curl", sys.argv[7])
print("        zumo get", sys.argv[8], "| curl", sys.argv[9])
print("targets: zumo <= 1.0 x curl both ways; >= 1,000 files/s down")
PY
