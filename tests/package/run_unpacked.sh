#!/usr/bin/env bash
# The packaged kobix-serverd runs from the package's files alone: unpacked into a scratch root,
# it reports the package's version, starts on a loopback port and serves a listing to curl.
# Usage: run_unpacked.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
deb=$build/package/kobix-server_${version}_$(dpkg --print-architecture).deb
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$scratch/root"
serverd=$scratch/root/usr/bin/kobix-serverd
[ "$("$serverd" --version)" = "kobix-serverd $version" ] || fail "version: $("$serverd" --version)"

mkdir -p "$scratch/served" "$scratch/config"
echo hello >"$scratch/served/greeting.txt"
XDG_CONFIG_HOME=$scratch/config XDG_DOCUMENTS_DIR=$scratch/documents \
  "$serverd" --port=0 --anonymous --folder "Share=$scratch/served" >"$scratch/out" 2>"$scratch/err" &
pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^Listening on 0\.0\.0\.0:\([0-9]*\)$/\1/p' "$scratch/out" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || fail "it ended: $(cat "$scratch/err")"
  sleep 0.1
done
[ -n "$port" ] || fail "no listening line"
[ "$(curl -s --max-time 20 "ftp://127.0.0.1:$port/Share/greeting.txt")" = hello ] || fail "download"
kill -TERM "$pid"
wait "$pid" || fail "exit status $?"
pid=
echo "unpacked kobix-serverd served on port $port"

# A port below 1024: refused to an ordinary user, with the port and the cause named; served once
# the program file has the capability the package's post-installation step gives it. Needs root
# (to switch to the user nobody and to set the capability); skipped otherwise.
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! command -v setcap >/dev/null; then
  echo "not root: the low-port check is skipped"
  exit 0
fi
low=$(python3 -c '
import socket
for port in range(1021, 900, -1):
    s = socket.socket()
    try:
        s.bind(("0.0.0.0", port)); print(port); break
    except OSError:
        pass
    finally:
        s.close()')
[ -n "$low" ] || fail "no free port below 1024"
chmod 755 "$scratch"
mkdir -p "$scratch/nobody"
chown 65534:65534 "$scratch/nobody"
# Execs, so that a server started in the background has the pid $! names.
as_nobody() {
  exec setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$scratch/nobody" \
    XDG_CONFIG_HOME="$scratch/nobody" XDG_DOCUMENTS_DIR="$scratch/nobody/Documents" "$@"
}
status=0
(as_nobody "$serverd" --port "$low" --anonymous --folder "Share=$scratch/served") >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 1 ] || fail "port $low without the capability: exit status $status"
grep -qx "kobix-serverd: Port $low: Could not bind socket. Permission denied." "$scratch/err" || fail "refusal: $(cat "$scratch/err")"

setcap cap_net_bind_service=+ep "$serverd"
as_nobody "$serverd" --port "$low" --anonymous --folder "Share=$scratch/served" >"$scratch/out" 2>"$scratch/err" &
pid=$!
for _ in $(seq 1 100); do
  grep -qx "Listening on 0.0.0.0:$low" "$scratch/out" && break
  kill -0 "$pid" 2>/dev/null || fail "with the capability it ended: $(cat "$scratch/err")"
  sleep 0.1
done
grep -qx "Listening on 0.0.0.0:$low" "$scratch/out" || fail "no listening line on port $low"
[ "$(curl -s --max-time 20 "ftp://127.0.0.1:$low/Share/greeting.txt")" = hello ] || fail "download from port $low"
# setpriv and env exec the program, so the pid is the server's own.
kill -TERM "$pid"
wait "$pid" || fail "exit status $? on port $low"
pid=
echo "as nobody: port $low refused without the capability, served with it"
