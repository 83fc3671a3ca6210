#!/usr/bin/env bash
# Two application servers on one PostgreSQL database behind HAProxy, all on
# loopback, for the demo client or a test to use:
#
#   scripts/cluster-demo.sh                  plain TCP; HAProxy on 9090 (remote calls) and 8080 (web pages)
#   scripts/cluster-demo.sh --tls servers    the servers speak TLS themselves, HAProxy passes it through
#   scripts/cluster-demo.sh --tls haproxy    HAProxy terminates TLS, plain TCP behind it
#   scripts/cluster-demo.sh --run CMD [ARG...]
#                                            start, run CMD in the cluster's environment, stop;
#                                            exits with CMD's status
#
# Remote calls go through HAProxy in TCP mode with the PROXY protocol (v2),
# so each server sees the client's address; the web pages go through it in
# HTTP mode with X-Forwarded-For. The servers trust 127.0.0.1, where HAProxy
# runs. Without --run the script waits until Ctrl-C, then stops everything.
#
# Environment: BUILD (build/), KOLVAR_DEMO_NO_BUILD=1 (use BUILD as it is),
# KOLVAR_FRONT_PORT (9090), KOLVAR_FRONT_WEB_PORT (8080); 0 picks free ports;
# KOLVAR_CLUSTER_SERVE_ARGS: more options for both servers' serve;
# KOLVAR_CLUSTER_BALANCE: HAProxy's balance for remote calls (roundrobin;
# "first" sends everything to the first server while it is up).
# CMD sees KOLVAR_CLUSTER_PORT, KOLVAR_CLUSTER_WEB_PORT, KOLVAR_CLUSTER_DB,
# KOLVAR_CLUSTER_SERVER_PIDS (two, space-separated), KOLVAR_CLUSTER_TLS
# (none/servers/haproxy), KOLVAR_CLUSTER_CA and KOLVAR_CLIENT_CONFIG (the
# client's settings file for this cluster).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TLS=none
RUN=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tls) TLS=${2:?--tls needs servers or haproxy}; shift ;;
    --run) shift; RUN=("$@"); break ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
case "$TLS" in none|servers|haproxy) ;; *) echo "--tls: servers or haproxy" >&2; exit 2 ;; esac

command -v haproxy >/dev/null || { echo "haproxy is not installed (scripts/deps.sh)" >&2; exit 77; }
BUILD=${BUILD:-$ROOT/build}
if [ -z "${KOLVAR_DEMO_NO_BUILD:-}" ]; then
  bash scripts/deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVAR_BUILD_TESTS=OFF \
    -DKOLVAR_BUILD_BENCH=OFF >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target kolvar-server kolvar-client kolvar-machine-id
fi
SERVER=$BUILD/bin/kolvar-server

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
FRONT=${KOLVAR_FRONT_PORT:-9090}
WEB=${KOLVAR_FRONT_WEB_PORT:-8080}
[ "$FRONT" = 0 ] && FRONT=$(free_port)
[ "$WEB" = 0 ] && WEB=$(free_port)
for p in "$FRONT" "$WEB"; do
  if ss -ltn 2>/dev/null | grep -qE "[:.]$p\b"; then echo "port $p is in use" >&2; exit 1; fi
done

DIR=$(mktemp -d /tmp/kolvar-cluster.XXXXXX)
chmod 755 "$DIR"
PIDS=()
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
RUNAS=()
[ "$(id -u)" -eq 0 ] && RUNAS=(runuser -u postgres --)
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -d "$DIR/pg" ] && "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_port() { # port pid log
  for _ in $(seq 1 150); do
    ss -ltn 2>/dev/null | grep -qE "127\.0\.0\.1:$1\b" && return 0
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; return 1; }
    sleep 0.1
  done
  echo "nothing listens on $1" >&2; cat "$3" >&2; return 1
}

# PostgreSQL, owned by postgres when we are root.
PGPORT=$(free_port)
[ "$(id -u)" -eq 0 ] && chown postgres "$DIR"
"${RUNAS[@]}" "$PGBIN/initdb" -D "$DIR/pg" -U kolvar --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
"${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -l "$DIR/pg.log" -w \
  -o "-c listen_addresses=127.0.0.1 -c port=$PGPORT -c unix_socket_directories=$DIR -c max_connections=200" \
  start >/dev/null
"${RUNAS[@]}" "$PGBIN/createdb" -h 127.0.0.1 -p "$PGPORT" -U kolvar kolvar
[ "$(id -u)" -eq 0 ] && chown root "$DIR"
DB="postgresql://kolvar@127.0.0.1:$PGPORT/kolvar"
"$SERVER" init --db "$DB" >/dev/null
"$SERVER" seed-demo --db "$DB" --stocks 300 >/dev/null
if [ -x "$BUILD/bin/kolvar-machine-id" ]; then
  "$SERVER" register-machine --db "$DB" --machine-id "$("$BUILD/bin/kolvar-machine-id")" --user BAYI >/dev/null
fi

# With --tls servers, remote calls pass through HAProxy encrypted; the web
# pages (HTTP mode, to add X-Forwarded-For) are decrypted and encrypted again.
CA=
SERVER_TLS=()
CALLS_BIND_TLS=
WEB_BIND_TLS=
WEB_BACKEND_TLS=
if [ "$TLS" != none ]; then
  bash scripts/tls-testcert.sh "$DIR/cert" localhost
  CA=$DIR/cert/ca.pem
  WEB_BIND_TLS="ssl crt $DIR/cert/server-chain.pem"
fi
if [ "$TLS" = haproxy ]; then
  CALLS_BIND_TLS=$WEB_BIND_TLS
elif [ "$TLS" = servers ]; then
  SERVER_TLS=(--tls-cert "$DIR/cert/server.pem" --tls-key "$DIR/cert/server.key")
  WEB_BACKEND_TLS="ssl verify required ca-file $CA verifyhost localhost"
fi

SERVER_PIDS=()
BACKENDS=
WEB_BACKENDS=
for name in a b; do
  port=$(free_port)
  web=$(free_port)
  QT_LOGGING_RULES="kolvar.call.info=true" "$SERVER" serve --db "$DB" --listen 127.0.0.1 --port "$port" \
    --web-port "$web" --trusted-proxy 127.0.0.1 "${SERVER_TLS[@]}" ${KOLVAR_CLUSTER_SERVE_ARGS:-} \
    >"$DIR/server-$name.log" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  SERVER_PIDS+=("$pid")
  wait_port "$port" "$pid" "$DIR/server-$name.log"
  BACKENDS+="    server $name 127.0.0.1:$port check inter 500 fall 1 rise 2 send-proxy-v2 check-send-proxy"$'\n'
  WEB_BACKENDS+="    server $name 127.0.0.1:$web check inter 500 fall 1 rise 2 $WEB_BACKEND_TLS"$'\n'
done

cat >"$DIR/haproxy.cfg" <<CFG
global
    maxconn 4000
defaults
    timeout connect 2s
    timeout client 5m
    timeout server 5m
    # A server that is gone refuses the connection: try the other one.
    retries 3
    option redispatch
frontend calls
    mode tcp
    bind 127.0.0.1:$FRONT $CALLS_BIND_TLS
    default_backend servers
backend servers
    mode tcp
    balance ${KOLVAR_CLUSTER_BALANCE:-roundrobin}
$BACKENDS
frontend web
    mode http
    bind 127.0.0.1:$WEB $WEB_BIND_TLS
    option forwardfor
    default_backend web
backend web
    mode http
    balance roundrobin
$WEB_BACKENDS
CFG
haproxy -f "$DIR/haproxy.cfg" -db >"$DIR/haproxy.log" 2>&1 &
PIDS+=("$!")
wait_port "$FRONT" "$!" "$DIR/haproxy.log"
wait_port "$WEB" "${PIDS[-1]}" "$DIR/haproxy.log"

cat >"$DIR/client.conf" <<CONF
[sunucu]
host=127.0.0.1
port=$FRONT
guncelleme=127.0.0.1:$WEB
web=127.0.0.1:$WEB
tls=$([ "$TLS" = none ] && echo false || echo true)
ca=$CA
CONF

export KOLVAR_CLUSTER_PORT=$FRONT KOLVAR_CLUSTER_WEB_PORT=$WEB KOLVAR_CLUSTER_DB=$DB
export KOLVAR_CLUSTER_SERVER_PIDS="${SERVER_PIDS[*]}" KOLVAR_CLUSTER_TLS=$TLS KOLVAR_CLUSTER_CA=$CA
export KOLVAR_CLIENT_CONFIG=$DIR/client.conf
if [ ${#RUN[@]} -gt 0 ]; then
  set +e
  "${RUN[@]}"
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    for f in "$DIR"/server-*.log "$DIR/haproxy.log"; do echo "== $f"; tail -n 30 "$f"; done >&2
  fi
  exit $rc
fi

cat <<TEXT

Kolvar cluster on loopback (TLS: $TLS), in $DIR
  HAProxy          127.0.0.1:$FRONT remote calls, 127.0.0.1:$WEB web pages
  servers          pids ${SERVER_PIDS[*]} (logs: $DIR/server-a.log, server-b.log)
  database         $DB
  client settings  $DIR/client.conf

Start the client with these settings:
  KOLVAR_CLIENT_CONFIG=$DIR/client.conf $BUILD/bin/kolvar-client
Kill one server (kill -9 ${SERVER_PIDS[0]}) and go on working: HAProxy sends
the next connections to the other. Ctrl-C stops everything.
TEXT
while true; do sleep 3600 & wait $!; done
