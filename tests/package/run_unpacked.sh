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
