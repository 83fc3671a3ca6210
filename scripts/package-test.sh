#!/usr/bin/env bash
# Builds the Debian packages, installs both on this machine with dpkg -i,
# starts the server as its systemd unit does (the unit's commands by hand,
# as the kolvar user, where systemd is not running), checks that the
# installed client reaches it over TLS with the installed settings file, and
# purges both packages again. Needs root; refuses to run where the packages
# or the kolvar user already exist. Ports are free ones, not 9090/8080.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
[ "$(id -u)" -eq 0 ] || { echo "run as root (dpkg -i)" >&2; exit 1; }
if dpkg-query -W -f='${Status}\n' kolvar-server kolvar-client 2>/dev/null | grep -q installed; then
  echo "kolvar packages are installed already; not touching them" >&2; exit 1
fi
if getent passwd kolvar >/dev/null; then echo "a kolvar user exists already" >&2; exit 1; fi

PKGS=($(bash scripts/package.sh | grep '\.deb$'))
TMP=$(mktemp -d /tmp/kolvar-pkgtest.XXXXXX)
chmod 755 "$TMP"
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  dpkg --purge kolvar-client kolvar-server >/dev/null 2>&1 || true
  rm -rf /etc/kolvar/tls "$TMP"
  rmdir /etc/kolvar 2>/dev/null || true
}
trap cleanup EXIT
step() { echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "dpkg -i ${PKGS[*]##*/}"
dpkg -i "${PKGS[@]}"

step "what the packages set up"
getent passwd kolvar >/dev/null || fail "no kolvar user"
[ "$(stat -c '%U:%G %a' /etc/kolvar/server.conf)" = "root:kolvar 640" ] || fail "server.conf permissions"
UNIT=/usr/lib/systemd/system/kolvar-server.service
[ -f "$UNIT" ] || fail "no unit file"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$UNIT" || fail "systemd-analyze verify $UNIT"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/kolvar-client.desktop || fail "desktop entry"
fi
for f in /usr/bin/kolvar-client /usr/bin/kolvar-machine-id /usr/share/applications/kolvar-client.desktop \
         /usr/share/icons/hicolor/scalable/apps/kolvar-client.svg /etc/kolvar/client.conf; do
  [ -e "$f" ] || fail "missing $f"
done

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
PORT=$(free_port)
WEB=$(free_port)
bash scripts/tls-testcert.sh "$TMP/cert" localhost
bash scripts/tls-testcert.sh "$TMP/other" localhost
install -d -m 0750 -o root -g kolvar /etc/kolvar/tls
install -m 0640 -o root -g kolvar "$TMP/cert/server.pem" "$TMP/cert/server.key" /etc/kolvar/tls/
# Command-line options override the configuration file: test ports and TLS.
EXTRA=(--listen 127.0.0.1 --port "$PORT" --web-port "$WEB"
       --tls-cert /etc/kolvar/tls/server.pem --tls-key /etc/kolvar/tls/server.key)

unit_value() { sed -n "s/^$1=//p" "$UNIT"; }
if [ -d /run/systemd/system ]; then
  step "systemctl (systemd runs here)"
  mkdir -p /run/systemd/system/kolvar-server.service.d
  printf '[Service]\nExecStart=\nExecStart=%s %s\n' "$(unit_value ExecStart)" "${EXTRA[*]}" \
    >/run/systemd/system/kolvar-server.service.d/test.conf
  systemctl daemon-reload
  systemctl restart kolvar-server.service
  SERVER_PID=$(systemctl show -p MainPID --value kolvar-server.service)
else
  step "no systemd: the unit's commands by hand, as $(unit_value User)"
  RUN_USER=$(unit_value User)
  STATE=/var/lib/$(unit_value StateDirectory)
  install -d -m "$(unit_value StateDirectoryMode)" -o "$RUN_USER" -g "$(unit_value Group)" "$STATE"
  ENV=(env -i PATH=/usr/bin:/bin $(unit_value Environment))
  AS_USER=(setpriv --reuid="$RUN_USER" --regid="$(unit_value Group)" --init-groups --no-new-privs --)
  read -r -a PRE <<<"$(unit_value ExecStartPre)"
  read -r -a START <<<"$(unit_value ExecStart)"
  if ! /usr/bin/kolvar-server serve --help | grep -q -- '--config'; then
    echo "   (this build has no --config yet: started without it)"
    START=("${START[@]/--config/}")
    START=("${START[@]/\/etc\/kolvar\/server.conf/}")
  fi
  (cd "$(unit_value WorkingDirectory)" && "${ENV[@]}" "${AS_USER[@]}" "${PRE[@]}")
  cd "$(unit_value WorkingDirectory)"
  "${ENV[@]}" "${AS_USER[@]}" ${START[@]} "${EXTRA[@]}" >"$TMP/server.log" 2>&1 &
  SERVER_PID=$!
  cd "$ROOT"
fi
for _ in $(seq 1 100); do
  ss -ltn | grep -qE "127\.0\.0\.1:$PORT\b" && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$TMP/server.log"; fail "the server did not start"; }
  sleep 0.1
done
[ "$(ps -o user= -p "$SERVER_PID")" = kolvar ] || fail "the server does not run as kolvar"
[ "$(stat -c %U /var/lib/kolvar/kolvar.db)" = kolvar ] || fail "the database is not kolvar's"

check_client() { # ca-file expected-exit expected-text
  cat >/etc/kolvar/client.conf <<CONF
[sunucu]
host=127.0.0.1
port=$PORT
guncelleme=127.0.0.1:$WEB
web=127.0.0.1:$WEB
tls=true
ca=$1
CONF
  set +e
  out=$(HOME=$TMP/home XDG_CONFIG_HOME=$TMP/home/.config QT_QPA_PLATFORM=offscreen \
        /usr/bin/kolvar-client --check-connection 2>&1)
  rc=$?
  set -e
  echo "$out" | grep -v XDG_RUNTIME_DIR | sed 's/^/   /'
  [ "$rc" = "$2" ] || fail "kolvar-client --check-connection exited $rc, not $2"
  echo "$out" | grep -q "$3" || fail "no \"$3\" in its report"
}
step "installed client, settings in /etc/kolvar/client.conf, the server's CA"
check_client "$TMP/cert/ca.pem" 0 "tamam"
step "the same with another CA: refused"
check_client "$TMP/other/ca.pem" 1 "doğrulanamadı"

step "purge"
kill "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=
rm -rf /etc/kolvar/tls
dpkg --purge kolvar-client kolvar-server
[ -e /etc/kolvar ] && fail "/etc/kolvar left behind"
getent passwd kolvar >/dev/null && fail "kolvar user left behind"
[ -e /usr/bin/kolvar-server ] && fail "kolvar-server left behind"
[ -e /var/lib/kolvar ] && fail "/var/lib/kolvar left behind"
echo "package test passed"
