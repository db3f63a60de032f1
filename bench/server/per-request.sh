#!/usr/bin/env bash
# What one small request costs the service, counted rather than timed (rates swing with other
# work on a shared machine, counts hardly): system calls (`strace -c`) and the instructions the
# service runs in user space (valgrind's callgrind, counting only while the requests run) per
# request, for a GET of the 176-byte demo Readme.txt, a small PUT (the same 60 bytes again, and
# 60 and 61 bytes in turn) and "getUser", each on one kept-alive plain connection driven by wrk.
# Usage: bench/server/per-request.sh [build-dir]   (apt-get install wrk strace valgrind)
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
requests=("GET 176 B|svc/files/TOKEN/$device/$service/$readme|"
          "PUT 60 B|svc/files/TOKEN/$device/$service/$small|$work/put.lua"
          "PUT 60/61|svc/files/TOKEN/$device/$service/$small|$work/put-resizing.lua"
          "getUser|svc/api/getUser?valtoken=TOKEN|")

# Requests wrk made in SECONDS on one connection (URL, optional script).
drive() {
  wrk -t1 -c1 -d"${seconds}s" ${2:+-s "$2"} "$1" | awk '/requests in/ { print $1 }'
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""; }

declare -A calls_per instr_per detail
for entry in "${requests[@]}"; do
  IFS='|' read -r label path script <<<"$entry"
  url="http://$host/${path//TOKEN/$token}"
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
cat > "$work/under-callgrind" <<SH
#!/bin/sh
exec valgrind --quiet --tool=callgrind --instr-atstart=no --callgrind-out-file=$work/cg.out "$(realpath "$server_bin")" "\$@"
SH
chmod +x "$work/under-callgrind"
start_zumoserver "$work/under-callgrind"
for entry in "${requests[@]}"; do
  IFS='|' read -r label path script <<<"$entry"
  url="http://$host/${path//TOKEN/$token}"
  drive "$url" "$script" >/dev/null
  callgrind_control -z "$server_pid" >/dev/null
  callgrind_control -i on "$server_pid" >/dev/null
  n="$(drive "$url" "$script")"
  rm -f "$work"/cg.out*
  callgrind_control -d "$server_pid" >/dev/null # (a dump after switching off counts nothing)
  callgrind_control -i off "$server_pid" >/dev/null
  total="$(awk '/^summary:/ { print $2 }' "$work"/cg.out.*)"
  instr_per["$label"]="$(( total / n ))"
done

echo "per request, one kept-alive plain connection, ${seconds} s of wrk for each count"
printf '%-10s %14s %9s   %s\n' request instructions syscalls "system calls by name"
for entry in "${requests[@]}"; do
  IFS='|' read -r label _ <<<"$entry"
  printf '%-10s %14s %9s   %s\n' "$label" "${instr_per[$label]}" "${calls_per[$label]}" "${detail[$label]//,/, }"
done
