#!/usr/bin/env bash
# Requests per second of "listFiles" (the demo's top level) and of a content GET (the 176-byte
# Readme.txt), plain HTTP on 8 kept-alive connections, measured with wrk against:
#   sqlite   one zumoserver on its default SQLite store
#   pg-1     one zumoserver on PostgreSQL
#   pg-2     two zumoservers on that PostgreSQL database and one data folder, behind nginx
#            (scripts/run-balanced)
# PostgreSQL is a private cluster made here with Debian's initdb in a temporary folder (Unix
# socket only, default settings). Each figure is the median of BENCH_ROUNDS rounds (3) of
# BENCH_SECONDS (3), the three set-ups taking turns within each round.
# Usage: bench/server/balanced.sh [build-dir]   (apt-get install postgresql nginx wrk)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
source "$here/local-service.sh"
bench_needs "${1:-build}" nginx wrk
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[ -x "$pg_bin/initdb" ] || { echo "PostgreSQL is needed (apt-get install postgresql)" >&2; exit 1; }

# The private cluster, owned by an unprivileged user when run as root (PostgreSQL refuses root).
pg="$work/pg"
mkdir -p "$pg"
as_owner=()
if [ "$(id -u)" = 0 ]; then
  owner=postgres; id postgres >/dev/null 2>&1 || owner=nobody
  chown "$owner" "$pg"
  chmod 711 "$work" # passable (not readable) for the cluster's owner
  as_owner=(setpriv --reuid="$(id -u "$owner")" --regid="$(id -g "$owner")" --clear-groups)
fi
"${as_owner[@]}" "$pg_bin/initdb" -D "$pg/data" -U zumo --auth=trust --no-locale -E UTF8 > "$pg/initdb.log"
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w \
  -o "-k $pg -p 54331 -c listen_addresses=" start > /dev/null
stop_pg() { "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$pg/data" -m fast -w stop > /dev/null 2>&1 || true; }
balanced_pid=""
finish() {
  set +e
  [ -n "$balanced_pid" ] && kill "$balanced_pid" 2>/dev/null && wait "$balanced_pid" 2>/dev/null
  stop_pg
  cleanup
}
trap finish EXIT
"$pg_bin/createdb" -h "$pg" -p 54331 -U zumo zumo
database="postgresql://zumo@/zumo?host=$pg&port=54331"

# The SQLite default, as the other benchmarks run it.
start_zumoserver "$server_bin"
sqlite_ids="valtoken=$token&deviceid=$device&serviceid=$service"
sqlite_readme="$(curl -s "$api/listFiles?$sqlite_ids" | json '[f["fileid"] for f in d["files"] if f["filename"]=="Readme.txt"][0]')"
sqlite_host="$host"
sqlite_content="svc/files/$token/$device/$service/$sqlite_readme"

# Two processes on PostgreSQL behind nginx.
balancer_port="$(free_port)"
mkdir -p "$work/shared"
BALANCED_READY="$work/ports" ZUMO_OPTIONS=--demo \
  "$repo/scripts/run-balanced" "$database" "$work/shared" "$balancer_port" "$server_bin" \
  > "$work/balanced.out" 2>&1 &
balanced_pid=$!
for _ in $(seq 1 600); do [ -s "$work/ports" ] && break; sleep 0.1; done
[ -s "$work/ports" ] || { echo "the balanced pair did not start" >&2; cat "$work/balanced.out" >&2; exit 1; }
read -r first _ < "$work/ports"
for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$balancer_port/svc/api/getUser" || [ $? = 22 ] && break; sleep 0.1; done
pg_token="$(curl -s --cacert "$work/shared/cert.pem" "https://localhost:$first/svc/api/loginUser?email=demo%40zumo.test&password=zumo-demo" | json 'd["valtoken"]')"
pg_devices="$(curl -s "http://127.0.0.1:$first/svc/api/listDevices?valtoken=$pg_token")"
pg_device="$(echo "$pg_devices" | json 'd["devices"][0]["deviceid"]')"
pg_service="$(echo "$pg_devices" | json '[s for s in d["devices"][0]["services"] if s["onlan"]=="0"][0]["serviceid"]')"
pg_ids="valtoken=$pg_token&deviceid=$pg_device&serviceid=$pg_service"
pg_readme="$(curl -s "http://127.0.0.1:$first/svc/api/listFiles?$pg_ids" | json '[f["fileid"] for f in d["files"] if f["filename"]=="Readme.txt"][0]')"
pg_content="svc/files/$pg_token/$pg_device/$pg_service/$pg_readme"

rate() {
  local out
  out="$(wrk -t2 -c8 -d"${seconds}s" "$1")"
  if grep -qE "Non-2xx|Socket errors" <<<"$out"; then echo failed; return; fi
  awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out"
}
median() { python3 -c "import sys, statistics; v = sys.argv[1:]; print('failed' if 'failed' in v else round(statistics.median(map(float, v))))" "$@"; }

declare -A results
for request in listFiles GET; do
  for _ in $(seq "$rounds"); do
    for setup in sqlite pg-1 pg-2; do
      case "$setup" in
        sqlite) base="http://$sqlite_host"; ids="$sqlite_ids"; content="$sqlite_content" ;;
        pg-1) base="http://127.0.0.1:$first"; ids="$pg_ids"; content="$pg_content" ;;
        pg-2) base="http://127.0.0.1:$balancer_port"; ids="$pg_ids"; content="$pg_content" ;;
      esac
      if [ "$request" = listFiles ]; then url="$base/svc/api/listFiles?$ids"; else url="$base/$content"; fi
      results[$request/$setup]+="$(rate "$url") "
    done
  done
done

echo "wrk, 8 connections, medians of $rounds rounds of ${seconds} s, requests/s; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %10s %10s %10s\n' request sqlite pg-1 pg-2
for request in listFiles GET; do
  # shellcheck disable=SC2086
  printf '%-10s %10s %10s %10s   (rounds: %s| %s| %s)\n' "$request" \
    "$(median ${results[$request/sqlite]})" "$(median ${results[$request/pg-1]})" \
    "$(median ${results[$request/pg-2]})" \
    "${results[$request/sqlite]}" "${results[$request/pg-1]}" "${results[$request/pg-2]}"
done
