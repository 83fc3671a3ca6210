#!/usr/bin/env bash
# Connection-per-call rate of kolvar-server's EchoString beside nginx answering
# "return 200" to GET with Connection: close, both driven by bench_loadgen with
# the same clients and seconds in the same run.
#
#   bench/nginx-ratio.sh [BUILD_DIR] [CLIENTS] [SECONDS] [LOADGEN OPTIONS...]     (defaults: build-rel 50 10)
#
# Options after the third go to both loads, e.g. --spread-sources.
#
# BUILD_DIR needs kolvar-server and bench_loadgen built in Release
# (KOLVAR_SERVER=path runs another kolvar-server, e.g. an older build). nginx
# (Debian's package) is installed when missing; it runs with a private
# configuration: 2 workers, access log off, on a free loopback port.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-rel}
CLIENTS=${2:-50}
SECONDS_EACH=${3:-10}
EXTRA=("${@:4}")
SERVER=${KOLVAR_SERVER:-$BUILD/bin/kolvar-server}
LOADGEN=$BUILD/bench/bench_loadgen
for f in "$SERVER" "$LOADGEN"; do
  [ -x "$f" ] || { echo "missing $f: build kolvar-server and bench_loadgen in $BUILD" >&2; exit 2; }
done

NGINX=$(command -v nginx || true)
[ -n "$NGINX" ] || [ ! -x /usr/sbin/nginx ] || NGINX=/usr/sbin/nginx
if [ -z "$NGINX" ]; then
  flock /tmp/kolvar-apt.lock apt-get install -y nginx-light >/dev/null ||
    flock /tmp/kolvar-apt.lock apt-get install -y nginx >/dev/null
  NGINX=/usr/sbin/nginx
fi

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
WORK=$(mktemp -d /tmp/kolvar-ratio.XXXXXX)
NGINX_PID=
SERVER_PID=
cleanup() {
  [ -z "$NGINX_PID" ] || kill "$NGINX_PID" 2>/dev/null || true
  [ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

wait_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1" >&2
  return 1
}

NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx"
cat >"$WORK/nginx/nginx.conf" <<EOF
worker_processes 2;
daemon off;
master_process on;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx;
  proxy_temp_path $WORK/nginx;
  fastcgi_temp_path $WORK/nginx;
  uwsgi_temp_path $WORK/nginx;
  scgi_temp_path $WORK/nginx;
  server {
    listen 127.0.0.1:$NGINX_PORT backlog=1024;
    location / { return 200; }
  }
}
EOF
"$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
NGINX_PID=$!
wait_port "$NGINX_PORT"

KOLVAR_PORT=$(free_port)
"$SERVER" init --db "sqlite://$WORK/kolvar.db" >/dev/null
QT_LOGGING_RULES="kolvar.call.info=false" "$SERVER" serve --db "sqlite://$WORK/kolvar.db" \
  --listen 127.0.0.1 --port "$KOLVAR_PORT" --web-port 0 --log-level warning 2>"$WORK/server.log" &
SERVER_PID=$!
wait_port "$KOLVAR_PORT"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $CLIENTS clients, $SECONDS_EACH s each"
rate() { sed -n 's/.*(\([0-9]*\) calls\/s).*/\1/p'; }
NGINX_OUT=$("$LOADGEN" --http --port "$NGINX_PORT" --clients "$CLIENTS" --seconds "$SECONDS_EACH" "${EXTRA[@]}" || true)
echo "nginx:  $(echo "$NGINX_OUT" | sed -n '2,3p' | tr '\n' ' ')"
KOLVAR_OUT=$("$LOADGEN" --port "$KOLVAR_PORT" --clients "$CLIENTS" --seconds "$SECONDS_EACH" \
  --server-pid "$SERVER_PID" "${EXTRA[@]}" || true)
echo "kolvar: $(echo "$KOLVAR_OUT" | sed -n '2,3p' | tr '\n' ' ')"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
N=$(echo "$NGINX_OUT" | rate)
K=$(echo "$KOLVAR_OUT" | rate)
python3 -c "print(f'ratio kolvar/nginx: {$K / $N:.2f}  ($K / $N calls/s)')"
