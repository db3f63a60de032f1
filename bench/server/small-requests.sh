#!/usr/bin/env bash
# Requests per second of small requests on kept-alive connections, measured with wrk:
#   GET of the 176-byte demo Readme.txt from zumoserver and from a static nginx serving the very
#   file the service stores, plain and TLS, on 1 and on 8 connections (target: >= 0.8 x nginx);
#   PUT of a small body to the content URL against the service's own API call rate ("getUser"),
#   likewise (target: >= 0.8 x getUser).
# Usage: bench/server/small-requests.sh [build-dir]
#   (nginx and wrk must be installed: apt-get install nginx wrk; BENCH_SECONDS per figure, 5)
set -euo pipefail

build="${1:-build}"
server_bin="$build/server/zumoserver"
[ -x "$server_bin" ] || { echo "no $server_bin: build the zumoserver target first" >&2; exit 1; }
for tool in nginx wrk; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install nginx wrk)" >&2; exit 1; }
done
seconds="${BENCH_SECONDS:-5}"

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

"$server_bin" --port 0 --data "$work/data" --demo > "$work/server.out" 2> "$work/server.log" &
server_pid=$!
for _ in $(seq 1 600); do grep -q "listening on" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
host="$(sed -n 's/^zumoserver listening on //p' "$work/server.out")"
[ -n "$host" ] || { echo "zumoserver did not start" >&2; cat "$work/server.log" >&2; exit 1; }
port="${host##*:}"
api="http://$host/svc/api"
token="$(curl -s --cacert "$work/data/cert.pem" "https://localhost:$port/svc/api/loginUser?email=demo%40zumo.test&password=zumo-demo" | json 'd["valtoken"]')"
devices="$(curl -s "$api/listDevices?valtoken=$token")"
device="$(echo "$devices" | json 'd["devices"][0]["deviceid"]')"
service="$(echo "$devices" | json 'd["devices"][0]["services"][0]["serviceid"]')"
ids="valtoken=$token&deviceid=$device&serviceid=$service"
readme="$(curl -s "$api/listFiles?$ids" | json '[f["fileid"] for f in d["files"] if f["filename"]=="Readme.txt"][0]')"
small="$(curl -s "$api/createFile?$ids&filename=small.txt&type=0&parentid=0" | json 'd["file"]["fileid"]')"
content="svc/files/$token/$device/$service"
[ "$(curl -s "http://$host/$content/$readme" | wc -c)" = 176 ] || { echo "Readme.txt is not 176 bytes" >&2; exit 1; }

# Static nginx serving the very file the service stores, plain and TLS (the service's certificate).
nginx_port="$(free_port)"
nginx_tls_port="$(free_port)"
mkdir -p "$work/nginx/logs"
# The service keeps its files private to its user, so nginx's workers run as that user.
cat > "$work/nginx/nginx.conf" <<CONF
user $(id -un);
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 256; }
http {
  sendfile on;
  tcp_nopush on;
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    listen 127.0.0.1:$nginx_tls_port ssl;
    ssl_certificate $work/data/cert.pem;
    ssl_certificate_key $work/data/key.pem;
    root $work/data/blobs/$service;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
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
ratio() { python3 -c "import sys; a, b = sys.argv[1:]; print(f'{float(a)/float(b):.2f} x' if a.replace('.','').isdigit() and b.replace('.','').isdigit() else '-')" "$1" "$2"; }

echo "wrk, ${seconds} s per figure, requests/s"
printf '%-10s %-6s %5s %12s %12s %8s\n' request scheme conns zumoserver reference ratio
for scheme in http https; do
  [ "$scheme" = http ] && ngx="http://127.0.0.1:$nginx_port" || ngx="https://127.0.0.1:$nginx_tls_port"
  for connections in 1 8; do
    ours="$(rate "$connections" "$scheme://127.0.0.1:$port/$content/$readme")"
    theirs="$(rate "$connections" "$ngx/$readme")"
    printf '%-10s %-6s %5s %12s %12s %8s\n' "GET 176 B" "$scheme" "$connections" "$ours" "nginx $theirs" "$(ratio "$ours" "$theirs")"
  done
done
for scheme in http https; do
  for connections in 1 8; do
    ours="$(rate "$connections" "$scheme://127.0.0.1:$port/$content/$small" "$work/put.lua")"
    theirs="$(rate "$connections" "$scheme://127.0.0.1:$port/svc/api/getUser?valtoken=$token")"
    printf '%-10s %-6s %5s %12s %12s %8s\n' "PUT 60 B" "$scheme" "$connections" "$ours" "getUser $theirs" "$(ratio "$ours" "$theirs")"
  done
done
echo "targets: GET >= 0.8 x nginx, PUT >= 0.8 x getUser"
