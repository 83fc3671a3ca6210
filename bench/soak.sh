#!/usr/bin/env bash
# The soak: a fresh demo database, a server on a free loopback port, 200
# clients of bench_mixload (connection per call, the realistic mix with an
# order every few hundred calls) for --seconds, then `kolvar-server check`.
# Builds nothing:
#
#   bench/soak.sh --server build-rel/bin/kolvar-server --bench build-rel/bench/bench_mixload \
#                 --seconds 600 --engine sqlite|postgresql
#
# PostgreSQL runs in a throw-away cluster of its own (fsync on, otherwise
# the defaults), removed afterwards. Exit code 0 only when the load had no
# errors, every acknowledged order is there exactly once, the server's heap
# and stacks grew less than --max-growth-mb after the warm-up and the check
# is clean.
set -euo pipefail

SERVER= BENCH= SECONDS_=600 ENGINE=sqlite CLIENTS=200 STOCKS=1000 MAX_GROWTH_MB=5 KEEP= ORDER_EVERY=300 WARM_UP=60
usage() {
  echo "usage: $0 --server BIN --bench BIN [--seconds N] [--engine sqlite|postgresql] [--clients N]" \
       "[--stocks N] [--order-every CALLS] [--warm-up S] [--max-growth-mb N] [--keep] [-- BENCH-OPTIONS]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --server) SERVER=$2; shift 2 ;;
    --bench) BENCH=$2; shift 2 ;;
    --seconds) SECONDS_=$2; shift 2 ;;
    --engine) ENGINE=$2; shift 2 ;;
    --clients) CLIENTS=$2; shift 2 ;;
    --stocks) STOCKS=$2; shift 2 ;;
    --order-every) ORDER_EVERY=$2; shift 2 ;; # calls of one client between two orders
    --warm-up) WARM_UP=$2; shift 2 ;; # seconds before the memory baseline of the growth limit
    --max-growth-mb) MAX_GROWTH_MB=$2; shift 2 ;;
    --keep) KEEP=1; shift ;; # leave the folder (database, logs) for a look afterwards
    --) shift; break ;;      # the rest goes to bench_mixload (e.g. --sign-ins 200)
    *) usage ;;
  esac
done
[ -x "$SERVER" ] && [ -x "$BENCH" ] || usage
case $ENGINE in sqlite|postgresql) ;; *) usage ;; esac
SERVER=$(realpath "$SERVER") BENCH=$(realpath "$BENCH")

DIR=$(mktemp -d /tmp/kolvar-soak.XXXXXX)
chmod 755 "$DIR"
SERVER_PID=
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
RUNAS=()
[ "$(id -u)" -eq 0 ] && RUNAS=(runuser -u postgres --)
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  [ -d "$DIR/pg" ] && "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -m fast stop >/dev/null 2>&1 || true
  if [ -n "$KEEP" ]; then echo "kept $DIR" >&2; else rm -rf "$DIR"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() { # port pid log
  for _ in $(seq 1 300); do
    ss -ltn 2>/dev/null | grep -qE "127\.0\.0\.1:$1\b" && return 0
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; return 1; }
    sleep 0.1
  done
  echo "nothing listens on $1" >&2; cat "$3" >&2; return 1
}

if [ "$ENGINE" = postgresql ]; then
  [ -n "$PGBIN" ] || { echo "PostgreSQL server programs not installed" >&2; exit 1; }
  PGPORT=$(free_port)
  [ "$(id -u)" -eq 0 ] && chown postgres "$DIR"
  "${RUNAS[@]}" "$PGBIN/initdb" -D "$DIR/pg" -U kolvar --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  # 200 clients share the server's workers, each with one connection.
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -l "$DIR/pg.log" -w \
    -o "-c listen_addresses=127.0.0.1 -c port=$PGPORT -c unix_socket_directories=$DIR" start >/dev/null
  "${RUNAS[@]}" "$PGBIN/createdb" -h 127.0.0.1 -p "$PGPORT" -U kolvar kolvar
  [ "$(id -u)" -eq 0 ] && chown root "$DIR"
  DB="postgresql://kolvar@127.0.0.1:$PGPORT/kolvar"
else
  DB="sqlite:$DIR/soak.db"
fi

"$SERVER" init --db "$DB" >/dev/null
"$SERVER" seed-demo --db "$DB" --stocks "$STOCKS" | sed -n 1p

PORT=$(free_port)
# Every client comes from 127.0.0.1 here, where 200 dealers would come from
# 200 addresses: the per-address cap must not count them as one.
QT_LOGGING_RULES="kolvar.call.info=false" "$SERVER" serve --db "$DB" --listen 127.0.0.1 --port "$PORT" \
  --web-port 0 --max-per-address 1000 >"$DIR/server.log" 2>&1 &
SERVER_PID=$!
wait_port "$PORT" "$SERVER_PID" "$DIR/server.log"

echo "soak: $ENGINE, $CLIENTS clients, $SECONDS_ s, server pid $SERVER_PID on port $PORT ($(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg))"
set +e
"$BENCH" --port "$PORT" --clients "$CLIENTS" --seconds "$SECONDS_" --server-pid "$SERVER_PID" \
  --order-every "$ORDER_EVERY" --warm-up "$WARM_UP" "$@" \
  | tee "$DIR/mixload.txt"
LOAD=${PIPESTATUS[0]}
set -e
ALIVE=yes
kill -0 "$SERVER_PID" 2>/dev/null || ALIVE=no

set +e
"$SERVER" check --db "$DB" | tee "$DIR/check.txt"
CHECK=${PIPESTATUS[0]}
set -e

# The limit holds from the end of the warm-up on (the first minute fills
# each worker's SQLite page cache and the allocator's arenas once) and is
# judged on the heap and stacks: on SQLite VmRSS also holds the pages of the
# database file it maps (up to mmap_size), which come and go with the
# kernel's page cache as the file grows and is checkpointed.
TOTAL_GROWTH=$(sed -n 's/^server memory: .*peak [0-9.]* MB, growth \([-+0-9.]*\) MB.*/\1/p' "$DIR/mixload.txt")
GROWTH=$(sed -n 's/^server memory after .* growth \([-+0-9.]*\) MB (heap.*/\1/p' "$DIR/mixload.txt")
HEAP_GROWTH=$(sed -n 's/^server memory after .*(heap and stacks: \([-+0-9.]*\) MB)$/\1/p' "$DIR/mixload.txt")
if [ "$WARM_UP" = 0 ]; then
  GROWTH=$TOTAL_GROWTH
  HEAP_GROWTH=$(sed -n 's/^server memory: .*heap and stacks: .*growth \([-+0-9.]*\) MB)$/\1/p' "$DIR/mixload.txt")
fi
GROWTH_OK=$(awk -v g="${HEAP_GROWTH:-999}" -v m="$MAX_GROWTH_MB" 'BEGIN { print (g < m) ? "yes" : "no" }')
LOGGED=$(grep -cE ' (WARN|ERROR|CRIT|FATAL) ' "$DIR/server.log" || true)
echo "----"
echo "summary ($ENGINE, $SECONDS_ s): load $([ "$LOAD" = 0 ] && echo clean || echo FAILED)," \
     "heap and stacks grew ${HEAP_GROWTH:-?} MB after ${WARM_UP} s (limit $MAX_GROWTH_MB: $GROWTH_OK;" \
     "VmRSS ${GROWTH:-?} MB, from the start ${TOTAL_GROWTH:-?} MB), server alive $ALIVE," \
     "$LOGGED warning/error lines in its log, check $([ "$CHECK" = 0 ] && echo clean || echo FAILED)"
if [ "$LOGGED" != 0 ]; then
  grep -E ' (WARN|ERROR|CRIT|FATAL) ' "$DIR/server.log" | cut -d' ' -f3- | sort | uniq -c | sort -rn | head -10
fi
[ "$LOAD" = 0 ] && [ "$CHECK" = 0 ] && [ "$GROWTH_OK" = yes ] && [ "$ALIVE" = yes ]
