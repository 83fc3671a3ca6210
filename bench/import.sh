#!/usr/bin/env bash
# The back office imports at catalogue size, timed with /usr/bin/time -v
# (wall, CPU, max RSS) on SQLite and on PostgreSQL. Builds nothing: BUILD is
# a Release build directory with kolvar-server and bench_mixload.
#
#   BUILD=build-rel bench/import.sh [--engine sqlite|postgresql|both] [--stocks N] [--states N]
#                                   [--clients N] [--data DIR] [--keep]
#
# For each engine, on a new database (`init`, and `seed-demo --stocks 1` for
# the dealers the load signs in as): N stocks into the empty catalogue, the
# same file again (all unchanged), a price update of every stock, a stock
# state update of --states stocks, then a second day's price update while
# bench_mixload drives a served copy with --clients dealers, and a short
# load after it (the searches over the imported catalogue). KOLVAR_SERVER
# overrides the server binary (an older build for "before" figures).
# PostgreSQL runs in a throw-away cluster on a free port, removed afterwards.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${BUILD:-build-rel}
ENGINE=both STOCKS=1000000 STATES=100000 CLIENTS=20 DATA= KEEP=
usage() {
  echo "usage: BUILD=dir $0 [--engine sqlite|postgresql|both] [--stocks N] [--states N] [--clients N]" \
       "[--data DIR] [--keep]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --engine) ENGINE=$2; shift 2 ;;
    --stocks) STOCKS=$2; shift 2 ;;
    --states) STATES=$2; shift 2 ;;
    --clients) CLIENTS=$2; shift 2 ;;
    --data) DATA=$2; shift 2 ;; # generated files kept here and reused
    --keep) KEEP=1; shift ;;
    *) usage ;;
  esac
done
case $ENGINE in sqlite|postgresql|both) ;; *) usage ;; esac
SERVER=$(realpath "${KOLVAR_SERVER:-$BUILD/bin/kolvar-server}")
BENCH=$BUILD/bench/bench_mixload
[ -x "$SERVER" ] || { echo "no $SERVER: build it first" >&2; exit 1; }
if [ -x "$BENCH" ]; then BENCH=$(realpath "$BENCH"); else echo "no $BENCH: the runs under load are left out" >&2; BENCH=; fi

DIR=$(mktemp -d /tmp/kolvar-import.XXXXXX)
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
  for _ in $(seq 1 600); do
    ss -ltn 2>/dev/null | grep -qE "127\.0\.0\.1:$1\b" && return 0
    kill -0 "$2" 2>/dev/null || { cat "$3" >&2; return 1; }
    sleep 0.1
  done
  echo "nothing listens on $1" >&2; cat "$3" >&2; return 1
}

DATA=${DATA:-$DIR/data}
if [ ! -f "$DATA/stocks.csv" ] || [ ! -f "$DATA/prices-2.csv" ] || [ "$(($(wc -l <"$DATA/stocks.csv") - 1))" != "$STOCKS" ]; then
  echo "generating $STOCKS stocks in $DATA" >&2
  python3 "$HERE/importdata.py" "$DATA" --stocks "$STOCKS" --states "$STATES"
fi

RESULTS=$DIR/results.txt
: >"$RESULTS"
# One timed import: its summary line and wall, CPU and max RSS.
timed() { # engine label db kind file
  local out=$DIR/time.txt
  /usr/bin/time -v -o "$out" "$SERVER" import "$4" "$5" --db "$3" 2>&1 | grep -v XDG_RUNTIME | tail -1
  local wall user sys rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  user=$(sed -n 's/.*User time (seconds): //p' "$out")
  sys=$(sed -n 's/.*System time (seconds): //p' "$out")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out")
  printf '%-11s %-28s wall %8.2f s  CPU %8.2f s  max RSS %5d MB  (load %s)\n' "$1" "$2" "$wall" \
    "$(echo "$user + $sys" | bc)" "$((rss / 1024))" "$(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$RESULTS"
  LAST_WALL=$wall
}

drop_engine() {
  if [ "$1" = postgresql ]; then
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -m fast stop >/dev/null
    rm -rf "$DIR/pg"
  else
    rm -f "$DIR"/import.db*
  fi
}

run_engine() {
  local engine=$1 db
  if [ "$engine" = postgresql ]; then
    [ -n "$PGBIN" ] || { echo "PostgreSQL server programs not installed" >&2; exit 1; }
    local pgport
    pgport=$(free_port)
    [ "$(id -u)" -eq 0 ] && chown postgres "$DIR"
    "${RUNAS[@]}" "$PGBIN/initdb" -D "$DIR/pg" -U kolvar --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$DIR/pg" -l "$DIR/pg.log" -w \
      -o "-c listen_addresses=127.0.0.1 -c port=$pgport -c unix_socket_directories=$DIR" start >/dev/null
    "${RUNAS[@]}" "$PGBIN/createdb" -h 127.0.0.1 -p "$pgport" -U kolvar kolvar
    [ "$(id -u)" -eq 0 ] && chown root "$DIR"
    db="postgresql://kolvar@127.0.0.1:$pgport/kolvar"
  else
    db="sqlite:$DIR/import.db"
  fi
  "$SERVER" init --db "$db" >/dev/null
  "$SERVER" seed-demo --db "$db" --stocks 1 2>/dev/null | sed -n 1p >&2

  echo "== $engine, $STOCKS stocks, $(nproc) cores, $(basename "$SERVER") from $(dirname "$SERVER")" |
    tee -a "$RESULTS"
  timed "$engine" "stocks, into empty" "$db" stocks "$DATA/stocks.csv"
  timed "$engine" "stocks, all unchanged" "$db" stocks "$DATA/stocks.csv"
  timed "$engine" "prices, all changed" "$db" prices "$DATA/prices.csv"
  local prices_wall=$LAST_WALL
  timed "$engine" "stock-states, $STATES changed" "$db" stock-states "$DATA/stock-states.csv"

  if [ -z "$BENCH" ]; then
    drop_engine "$engine"
    return
  fi
  # The second day's prices while dealers work: the load runs from a few
  # seconds before the import to a few after (as long as the first price
  # update took, plus 15 s).
  local port seconds
  port=$(free_port)
  QT_LOGGING_RULES="kolvar.call.info=false" "$SERVER" serve --db "$db" --listen 127.0.0.1 --port "$port" \
    --web-port 0 --max-per-address 1000 >"$DIR/server-$engine.log" 2>&1 &
  SERVER_PID=$!
  wait_port "$port" "$SERVER_PID" "$DIR/server-$engine.log"
  seconds=$(awk -v w="$prices_wall" 'BEGIN { printf "%d", w + 15 }')
  "$BENCH" --port "$port" --clients "$CLIENTS" --seconds "$seconds" >"$DIR/load-$engine.txt" 2>&1 &
  local load_pid=$!
  sleep 5
  timed "$engine" "prices under $CLIENTS clients" "$db" prices "$DATA/prices-2.csv"
  wait "$load_pid" || echo "load reported errors" | tee -a "$RESULTS"
  { echo "-- load during the price update ($seconds s):"; sed -n '/^method/,/^total/p' "$DIR/load-$engine.txt"; } |
    tee -a "$RESULTS"
  "$BENCH" --port "$port" --clients "$CLIENTS" --seconds 15 >"$DIR/after-$engine.txt" 2>&1 ||
    echo "load reported errors" | tee -a "$RESULTS"
  { echo "-- load after the imports (15 s):"; sed -n '/^method/,/^total/p' "$DIR/after-$engine.txt"; } |
    tee -a "$RESULTS"
  kill "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=
  drop_engine "$engine"
}

[ "$ENGINE" = postgresql ] || run_engine sqlite
[ "$ENGINE" = sqlite ] || run_engine postgresql
echo "----"
cat "$RESULTS"
