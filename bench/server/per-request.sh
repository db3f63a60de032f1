#!/usr/bin/env bash
# What one small request costs the service, counted rather than timed (rates swing with other
# work on a shared machine, counts hardly): system calls (`strace -c`) and the instructions the
# service runs in user space (valgrind's callgrind, counting only while the requests run) per
# request, for a GET of the 176-byte demo Readme.txt (plain and TLS), a small PUT (the same 60
# bytes again, and 60 and 61 bytes in turn) and "getUser", each on one kept-alive connection driven
# by wrk. Instructions are the difference between a short and a long run over the difference in
# requests, so that what a connection costs once (accept, TLS handshake) is left out. With nginx
# installed, nginx's GET of the same stored file is counted the same way (one process under
# callgrind).
# Usage: bench/server/per-request.sh [build-dir]   (apt-get install wrk strace valgrind [nginx])
set -euo pipefail

source "$(dirname "$0")/local-service.sh"
bench_needs "${1:-build}" wrk strace valgrind
start_zumoserver "$server_bin"
ids="valtoken=$token&deviceid=$device&serviceid=$service"
readme="$(curl -s "$api/listFiles?$ids" | json '[f["fileid"] for f in d["files"] if f["filename"]=="Readme.txt"][0]')"
small="$(curl -s "$api/createFile?$ids&filename=small.txt&type=0&parentid=0" | json 'd["file"]["fileid"]')"
cat > "$work/put.lua" <<'LUA'
wrk.method = "PUT"
wrk.body = "a small body of text, as a note or a settings file would be\n"
LUA
write_resizing_put "$work/put-resizing.lua"
# LABEL URL-PATH [SCRIPT], the path after the host (the token changes with each start)
# A label ending in "TLS" goes over https.
requests=("GET 176 B|svc/files/TOKEN/$device/$service/$readme|"
          "GET 176 B TLS|svc/files/TOKEN/$device/$service/$readme|"
          "PUT 60 B|svc/files/TOKEN/$device/$service/$small|$work/put.lua"
          "PUT 60/61|svc/files/TOKEN/$device/$service/$small|$work/put-resizing.lua"
          "getUser|svc/api/getUser?valtoken=TOKEN|")

# Requests wrk made in SECONDS (or the third argument's seconds) on one connection (URL, optional
# script).
drive() {
  wrk -t1 -c1 -d"${3:-$seconds}s" ${2:+-s "$2"} "$1" | awk '/requests in/ { print $1 }'
}
url_of() { # LABEL PATH
  local scheme=http
  [[ "$1" == *TLS ]] && scheme=https
  echo "$scheme://$host/${2//TOKEN/$token}"
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

declare -A calls_per instr_per detail
for entry in "${requests[@]}"; do
  IFS='|' read -r label path script <<<"$entry"
  url="$(url_of "$label" "$path")"
  drive "$url" "$script" >/dev/null # warm up
  strace -qq -f -c -o "$work/strace.txt" -p "$server_pid" &
  tracer=$!
  sleep 1 # the tracer attaches
  n="$(drive "$url" "$script")"
  kill -INT "$tracer"; wait "$tracer" || true
  read -r calls_per["$label"] detail["$label"] < <(python3 - "$n" "$work/strace.txt" <<'PY'
import sys
n, trace = int(sys.argv[1]), sys.argv[2]
rows, total = [], 0
for line in open(trace):
    f = line.split()
    if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
        rows.append((int(f[3]), f[-1]))
        total += int(f[3])
print(f"{total / n:.1f}", ",".join(f"{name}:{count / n:.2f}" for count, name in sorted(rows, reverse=True)
                                    if count / n >= 0.05))
PY
)
done
stop_server

# The same requests with the service under callgrind, instrumented only while wrk drives it.
# under_callgrind NAME [PROGRAM]: a launcher running PROGRAM (else its first argument) under
# callgrind, writing $work/NAME.out.
under_callgrind() {
  cat > "$work/under-callgrind-$1" <<SH
#!/bin/sh
exec valgrind --quiet --tool=callgrind --instr-atstart=no --callgrind-out-file=$work/$1.out ${2:-} "\$@"
SH
  chmod +x "$work/under-callgrind-$1"
  echo "$work/under-callgrind-$1"
}
# Instructions per request of PID (under_callgrind NAME) for URL [SCRIPT]: a 1 s run and a longer
# one, each on a connection of its own, counted separately; their difference over the difference
# in requests.
instructions() {
  local pid="$1" name="$2" url="$3" script="${4:-}" totals=() counts=() length total
  drive "$url" "$script" 1 >/dev/null # warm up
  for length in 1 $(( seconds + 1 )); do
    callgrind_control -z "$pid" >/dev/null 2>&1
    callgrind_control -i on "$pid" >/dev/null 2>&1
    counts+=("$(drive "$url" "$script" "$length")")
    rm -f "$work/$name".out*
    callgrind_control -d "$pid" >/dev/null 2>&1 # (a dump after switching off counts nothing)
    callgrind_control -i off "$pid" >/dev/null 2>&1
    total="$(awk '/^summary:/ { print $2 }' "$work/$name".out.*)"
    totals+=("$total")
  done
  echo $(( (totals[1] - totals[0]) / (counts[1] - counts[0]) ))
}

start_zumoserver "$(under_callgrind zumoserver "$(realpath "$server_bin")")"
for entry in "${requests[@]}"; do
  IFS='|' read -r label path script <<<"$entry"
  instr_per["$label"]="$(instructions "$server_pid" zumoserver "$(url_of "$label" "$path")" "$script")"
done
stop_server

declare -A nginx_per
if command -v nginx >/dev/null; then
  start_nginx tls "$(under_callgrind nginx)"
  for _ in $(seq 1 300); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/$readme" && break; sleep 0.1; done
  nginx_per["GET 176 B"]="$(instructions "$nginx_pid" nginx "http://127.0.0.1:$nginx_port/$readme")"
  nginx_per["GET 176 B TLS"]="$(instructions "$nginx_pid" nginx "https://127.0.0.1:$nginx_tls_port/$readme")"
fi

echo "per request, one kept-alive connection, ${seconds} s of wrk for each count"
printf '%-14s %14s %9s %8s   %s\n' request instructions syscalls nginx "system calls by name"
for entry in "${requests[@]}"; do
  IFS='|' read -r label _ <<<"$entry"
  printf '%-14s %14s %9s %8s   %s\n' "$label" "${instr_per[$label]}" "${calls_per[$label]}" \
    "${nginx_per[$label]:--}" "${detail[$label]//,/, }"
done
