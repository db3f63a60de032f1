# Sourced by the local service's benchmark scripts: a zumoserver with the demo data on a fresh
# data folder, signed in, and a static nginx serving the very files the service stores.
# Sets work (a temporary folder, removed with everything started here when the script exits).

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The zumoserver of build folder $1 (server_bin; the script ends when there is none), the tools
# the benchmark needs (the other arguments), and the length and number of its rounds.
bench_needs() {
  server_bin="${1:-build}/server/zumoserver"
  [ -x "$server_bin" ] || { echo "no $server_bin: build the zumoserver target first" >&2; exit 1; }
  shift
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install $*)" >&2; exit 1; }
  done
  seconds="${BENCH_SECONDS:-3}"
  rounds="${BENCH_ROUNDS:-3}"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }

# Starts SERVER_BIN and signs in to the demo account; sets host ("127.0.0.1:port"), port, api,
# token, and device and service: the ids of the demo's main service (not on the LAN).
start_zumoserver() {
  "$1" --port 0 --data "$work/data" --demo > "$work/server.out" 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 1 600); do grep -q "listening on" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
  host="$(sed -n 's/^zumoserver listening on //p' "$work/server.out")"
  [ -n "$host" ] || { echo "zumoserver did not start" >&2; cat "$work/server.log" >&2; exit 1; }
  port="${host##*:}"
  api="http://$host/svc/api"
  token="$(curl -s --cacert "$work/data/cert.pem" "https://localhost:$port/svc/api/loginUser?email=demo%40zumo.test&password=zumo-demo" | json 'd["valtoken"]')"
  local devices
  devices="$(curl -s "$api/listDevices?valtoken=$token")"
  device="$(echo "$devices" | json 'd["devices"][0]["deviceid"]')"
  service="$(echo "$devices" | json '[s for s in d["devices"][0]["services"] if s["onlan"]=="0"][0]["serviceid"]')"
}

# Starts nginx serving the stored files of the main service; sets nginx_port, and with "tls"
# also nginx_tls_port (TLS with the service's own certificate). With a LAUNCHER (a command that
# runs the program it is given, as under valgrind) nginx runs in one process without its master.
start_nginx() {
  nginx_port="$(free_port)"
  local tls_listen=""
  if [ "${1:-}" = tls ]; then
    nginx_tls_port="$(free_port)"
    tls_listen="listen 127.0.0.1:$nginx_tls_port ssl;
    ssl_certificate $work/data/cert.pem;
    ssl_certificate_key $work/data/key.pem;"
  fi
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
    $tls_listen
    root $work/data/blobs/$service;
  }
}
CONF
  if [ -n "${2:-}" ]; then
    "$2" "$(command -v nginx)" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off; master_process off;' &
  else
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  fi
  nginx_pid=$!
}

# Writes a wrk script to FILE that PUTs a small body of 60 and of 61 bytes in turn: every
# upload changes the recorded size (the same body again would leave the item's row as it is).
write_resizing_put() {
  cat > "$1" <<'LUA'
wrk.method = "PUT"
local bodies = {"a small body of text, as a note or a settings file would be\n",
                "a small body of text, as a note or a settings file would be.\n"}
local sent = 0
request = function()
  sent = sent + 1
  return wrk.format(nil, nil, nil, bodies[sent % 2 + 1])
end
LUA
}
