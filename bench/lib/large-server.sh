# Sourced by the benchmark scripts: starts zumoserver --demo-large (or the demo switch given) on a
# free port with a data folder in a new temporary folder, stopped and removed when the script
# exits, and exports ZUMO_BENCH_HOST, ZUMO_BENCH_CA and ZUMO_BENCH_DIR for the benchmark programs.
#   start_large_server BUILD_DIR [DEMO_SWITCH]
start_large_server() {
  local build=$1 demo=${2:---demo-large}
  [ -d "$build/bench" ] || { echo "the benchmarks are not built in $build: make bench" >&2; exit 1; }
  bench_work=$(mktemp -d)
  bench_server_pid=
  trap '[ -n "$bench_server_pid" ] && kill "$bench_server_pid" 2>/dev/null; rm -rf "$bench_work"' EXIT
  "$build/server/zumoserver" --port 0 --data "$bench_work/data" "$demo" \
    >"$bench_work/server.out" 2>"$bench_work/server.log" &
  bench_server_pid=$!
  for _ in $(seq 600); do
    grep -q "listening on" "$bench_work/server.out" 2>/dev/null && break
    sleep 0.1
  done
  local port
  port=$(sed -n 's/.*listening on [^ ]*:\([0-9]*\).*/\1/p' "$bench_work/server.out")
  [ -n "$port" ] || { echo "zumoserver did not start" >&2; exit 1; }
  export ZUMO_BENCH_HOST="127.0.0.1:$port" ZUMO_BENCH_CA="$bench_work/data/cert.pem"
  export ZUMO_BENCH_DIR="$bench_work"
}
