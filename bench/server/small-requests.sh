#!/usr/bin/env bash
# Requests per second of small requests on kept-alive connections, measured with wrk:
#   GET of the 176-byte demo Readme.txt from zumoserver and from a static nginx serving the very
#   file the service stores, plain and TLS, on 1 and on 8 connections (target: >= 0.8 x nginx);
#   PUT of a small body to the content URL against the service's own API call rate ("getUser"),
#   likewise (target: >= 0.8 x getUser): the same 60 bytes again and again, and on 8
#   connections also 60 and 61 bytes in turn, so that every upload changes the recorded size.
# Each figure is the median of BENCH_ROUNDS rounds (3) of BENCH_SECONDS (3), the two sides of a
# comparison alternating, so that a burst of other work on the machine does not decide it.
# Usage: bench/server/small-requests.sh [build-dir]   (apt-get install nginx wrk)
set -euo pipefail

source "$(dirname "$0")/local-service.sh"
bench_needs "${1:-build}" nginx wrk
start_zumoserver "$server_bin"
ids="valtoken=$token&deviceid=$device&serviceid=$service"
readme="$(curl -s "$api/listFiles?$ids" | json '[f["fileid"] for f in d["files"] if f["filename"]=="Readme.txt"][0]')"
small="$(curl -s "$api/createFile?$ids&filename=small.txt&type=0&parentid=0" | json 'd["file"]["fileid"]')"
content="svc/files/$token/$device/$service"
[ "$(curl -s "http://$host/$content/$readme" | wc -c)" = 176 ] || { echo "Readme.txt is not 176 bytes" >&2; exit 1; }

# Static nginx serving the very file the service stores, plain and TLS.
start_nginx tls
for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/$readme" && break; sleep 0.1; done

cat > "$work/put.lua" <<'LUA'
wrk.method = "PUT"
wrk.body = "a small body of text, as a note or a settings file would be\n"
LUA

# Requests per second that wrk measured with CONNECTIONS connections; "failed" when any
# answer was not 2xx or a socket failed.
rate() {
  local connections="$1" url="$2" script="${3:-}"
  local threads=$(( connections < 2 ? 1 : 2 ))
  local out
  out="$(wrk -t"$threads" -c"$connections" -d"${seconds}s" ${script:+-s "$script"} "$url")"
  if grep -qE "Non-2xx|Socket errors" <<<"$out"; then echo failed; return; fi
  awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out"
}
median() { python3 -c "import sys, statistics; v = sys.argv[1:]; print('failed' if 'failed' in v else round(statistics.median(map(float, v))))" "$@"; }
ratio() { python3 -c "import sys; a, b = sys.argv[1:]; print('-' if 'failed' in (a, b) else f'{float(a) / float(b):.2f} x')" "$1" "$2"; }

# One line of the table: LABEL SCHEME CONNECTIONS REFERENCE-NAME OUR-URL REFERENCE-URL [SCRIPT]
compare() {
  local label="$1" scheme="$2" connections="$3" name="$4" ours_url="$5" theirs_url="$6" script="${7:-}"
  local ours=() theirs=()
  for _ in $(seq "$rounds"); do
    ours+=("$(rate "$connections" "$ours_url" "$script")")
    theirs+=("$(rate "$connections" "$theirs_url")")
  done
  local a b
  a="$(median "${ours[@]}")"
  b="$(median "${theirs[@]}")"
  printf '%-10s %-6s %5s %12s %16s %8s   (rounds: %s | %s)\n' "$label" "$scheme" "$connections" "$a" "$name $b" \
    "$(ratio "$a" "$b")" "${ours[*]}" "${theirs[*]}"
}

echo "wrk, medians of $rounds rounds of ${seconds} s, requests/s"
printf '%-10s %-6s %5s %12s %16s %8s\n' request scheme conns zumoserver reference ratio
for scheme in http https; do
  [ "$scheme" = http ] && ngx="http://127.0.0.1:$nginx_port" || ngx="https://127.0.0.1:$nginx_tls_port"
  for connections in 1 8; do
    compare "GET 176 B" "$scheme" "$connections" nginx \
      "$scheme://127.0.0.1:$port/$content/$readme" "$ngx/$readme"
  done
done
write_resizing_put "$work/put-resizing.lua"
for scheme in http https; do
  for connections in 1 8; do
    compare "PUT 60 B" "$scheme" "$connections" getUser \
      "$scheme://127.0.0.1:$port/$content/$small" \
      "$scheme://127.0.0.1:$port/svc/api/getUser?valtoken=$token" "$work/put.lua"
  done
  compare "PUT 60/61" "$scheme" 8 getUser \
    "$scheme://127.0.0.1:$port/$content/$small" \
    "$scheme://127.0.0.1:$port/svc/api/getUser?valtoken=$token" "$work/put-resizing.lua"
done
echo "targets: GET >= 0.8 x nginx, PUT >= 0.8 x getUser"
