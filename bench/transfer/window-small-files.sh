#!/usr/bin/env bash
# The folder of 1,000 small files (1 byte to 16 KiB) through the main window (offscreen) against
# zumo, alternating round by round on one service:
#   up:   the folder dropped onto a folder shown in the window  /  zumo put of the folder
#   down: the window's download of the remote folder             /  zumo get -r of it
# The window (bench_stream, with the settings zumo uses) gives two figures: from the drop (or the
# download command) until its stream-list row has ended, the window started, signed in and showing
# the folder beforehand; and its whole process. The zumo figures are whole commands (start, kept
# token, path lookups, transfers, end). What a round starts from (no remote folder of that name,
# an empty destination) is made before it and not timed.
# Target: the window within 1.2 x zumo's time both ways.
# Usage: bench/transfer/window-small-files.sh [build-dir]   BENCH_FILES (1000), BENCH_ROUNDS (5)
set -euo pipefail

build="${1:-build}"
zumo_bin="$(realpath "$build/cli/zumo")"
server_bin="$build/server/zumoserver"
bench_bin="$(realpath "$build/bench/stream/bench_stream")"
count="${BENCH_FILES:-1000}"
rounds="${BENCH_ROUNDS:-5}"
source "$(dirname "$0")/common.sh"

make_small_files "$count"
start_service "$server_bin" "$zumo_bin"
# The window signs in when the benchmark tells it to, with the token zumo keeps.
printf '[ExtOptions]\nSigninStartup=0\n' >> "$work/zumo.ini"
disk="/Home Dock/Main Disk"
z mkdir "$disk/zumo" > /dev/null
z mkdir "$disk/window" > /dev/null
export QT_QPA_PLATFORM=offscreen
# The window's runs: bench_stream prints its figure from the drop or command on (kept in $1); the
# whole process (start, sign-in, the folder opened, the transfer, the end) is timed around it.
w() {
  local out="$1"; shift
  "$bench_bin" "$@" >> "$out" 2>> "$work/commands.log"
}
# Each round starts from the same state, made beforehand and not timed: no remote folder of that
# name, an empty local destination.

: > "$work/zp"; : > "$work/wp"; : > "$work/wpw"; : > "$work/zg"; : > "$work/wg"; : > "$work/wgw"
for round in $(seq 1 "$rounds"); do
  z_rm "$disk/zumo/small"; sync
  timed z put "$work/small" "$disk/zumo" >> "$work/zp"
  z_rm "$disk/window/small"; sync
  timed w "$work/wp" drop "$work/zumo.ini" "$work/small" "${disk#/}/window" >> "$work/wpw"
done
for round in $(seq 1 "$rounds"); do
  fresh "$work/down"
  timed z get -r "$disk/zumo/small" "$work/down" >> "$work/zg"
  fresh "$work/wdown"
  timed w "$work/wg" get "$work/zumo.ini" "${disk#/}/zumo/small" "$work/wdown" >> "$work/wgw"
done
# What the window uploaded comes back as it was sent.
rm -rf "$work/check"; mkdir -p "$work/check"; z get -r "$disk/window/small" "$work/check" > /dev/null
diff -r "$work/small" "$work/check/small" > /dev/null || { echo "the window's upload differs" >&2; exit 1; }
diff -r "$work/small" "$work/wdown/small" > /dev/null || { echo "the window's download differs" >&2; exit 1; }
m() { median < "$work/$1"; }
r() { paste -sd' ' "$work/$1"; }
python3 - "$count" "$(m zp)" "$(m wp)" "$(m wpw)" "$(m zg)" "$(m wg)" "$(m wgw)" \
  "$(r zp)" "$(r wp)" "$(r wpw)" "$(r zg)" "$(r wg)" "$(r wgw)" <<'PY'
import sys
n = int(sys.argv[1]); zp, wp, wpw, zg, wg, wgw = map(float, sys.argv[2:8])
print(f"{n} small files, medians of the rounds (TLS, loopback)")
print(f"up:   zumo put {zp:.2f} s; window, drop to end {wp:.2f} s ({wp/zp:.2f} x), whole process {wpw:.2f} s ({wpw/zp:.2f} x)")
print(f"down: zumo get -r {zg:.2f} s; window, command to end {wg:.2f} s ({wg/zg:.2f} x), whole process {wgw:.2f} s ({wgw/zg:.2f} x)")
print("rounds: zumo put", sys.argv[8], "| window", sys.argv[9], "| whole", sys.argv[10])
print("        zumo get -r", sys.argv[11], "| window", sys.argv[12], "| whole", sys.argv[13])
print("target: the window <= 1.2 x zumo both ways")
PY
