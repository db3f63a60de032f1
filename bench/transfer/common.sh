# Sourced by the transfer benchmarks: a temporary folder (work, removed with the service when the
# script exits), small helpers, and start_service.

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }
# An emptied folder, its removal written out before anything is timed.
fresh() { rm -rf "$1"; mkdir -p "$1"; sync; }
# Seconds a command takes; its output goes to a log (the progress lines are plain there).
timed() {
  local start end
  start="$(now)"
  "$@" >> "$work/commands.log" 2>&1 || { echo "failed: $*" >&2; tail -5 "$work/commands.log" >&2; exit 1; }
  end="$(now)"
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
}

# COUNT files of 1 byte to 16 KiB of random bytes in $work/small.
make_small_files() {
  mkdir -p "$work/small"
  for i in $(seq 1 "$1"); do
    head -c "$(( (i * 7919) % 16384 + 1 ))" /dev/urandom > "$work/small/file-$i.bin"
  done
}

# Sets zumo_bin (BUILD's zumo unless set already) and server_bin to BUILD's programs, the first
# as an absolute path; ends the script when one is missing.
find_programs() {
  zumo_bin="${zumo_bin:-$1/cli/zumo}"
  server_bin="$1/server/zumoserver"
  for bin in "$zumo_bin" "$server_bin"; do
    [ -x "$bin" ] || { echo "no $bin: build the zumo and zumoserver targets first" >&2; exit 1; }
  done
  zumo_bin="$(realpath "$zumo_bin")"
}

# Starts SERVER_BIN with the demo data and signs zumo (ZUMO_BIN) in; sets host and defines z, the
# program with its settings: the cache beside the destinations (one file system, so that a
# finished download is renamed into place) and the file cache off (every download goes over the
# network rather than copying the uploaded original).
start_service() {
  local server_bin="$1"
  zumo_bin="$2"
  # BENCH_SERVER_ARGS: more switches of the service (word-split on purpose).
  # shellcheck disable=SC2086
  "$server_bin" --port 0 --data "$work/data" --demo ${BENCH_SERVER_ARGS:-} > "$work/server.out" 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 1 600); do grep -q "listening on" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
  host="$(sed -n 's/^zumoserver listening on //p' "$work/server.out")"
  [ -n "$host" ] || { echo "zumoserver did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  mkdir -p "$work/cache"
  cat > "$work/zumo.ini" <<INI
[Network]
DefaultHost=$host
CAFile=$work/data/cert.pem
CacheFolderType=2
SelectCacheFolder=$work/cache
StreamCache=0
${BENCH_MAX_COUNT:+MaxCount=$BENCH_MAX_COUNT}
INI
  ZUMO_PASSWORD=zumo-demo z login demo@zumo.test > /dev/null
}
z() { "$zumo_bin" --config "$work/zumo.ini" "$@"; }
# A remote folder removed if it is there.
z_rm() { z rm -r "$1" > /dev/null 2>&1 || true; }

# For the resume benchmarks: a file of $size random bytes ($work/source.bin) put on a service
# started with its control interface, in "$disk/bench"; control PATH asks the service for a
# change, sent says how many bytes its content answers have sent so far.
control() { curl -sf -o /dev/null -H "X-Control-Secret: $secret" "http://$host/_control/$1"; }
sent() { curl -sf -H "X-Control-Secret: $secret" "http://$host/_control/counts" | json 'd["sentBytes"]'; }
start_service_with_file() {
  echo "preparing a file of $size random bytes"
  head -c "$size" /dev/urandom > "$work/source.bin"
  BENCH_SERVER_ARGS="--control" start_service "$server_bin" "$zumo_bin"
  secret="$(sed -n 's/^control secret: //p' "$work/server.out" | head -n 1)"
  disk="/Home Dock/Main Disk"
  z mkdir "$disk/bench" > /dev/null
  z put "$work/source.bin" "$disk/bench" > /dev/null
}
