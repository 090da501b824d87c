#!/usr/bin/env bash
# System calls of one RETR and one STOR of 1 GiB: starts kobix-serverd on loopback, attaches
# `strace -c -f` to it for each transfer made by build/bin/ftpbulk, and prints the calls per GiB
# (strace's summary table, one per transfer). Measured, not asserted.
#
# Usage: bench/syscalls.sh PATH-TO-KOBIX-SERVERD [--allo] [--client PATH]
#   --allo   the upload announces its size with ALLO first
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SERVERD=${1:?usage: bench/syscalls.sh PATH-TO-KOBIX-SERVERD [--allo] [--client PATH]}
shift
CLIENT=$HERE/../build/bin/ftpbulk
ALLO=()
while [ $# -gt 0 ]; do
  case $1 in
    --allo) ALLO=(--allo); shift ;;
    --client) CLIENT=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 2; }
[ -x "$CLIENT" ] || { echo "no client at $CLIENT (build the ftpbulk target)" >&2; exit 2; }

PORT=21090
WORK=$(mktemp -d)
chmod 711 "$WORK"
mkdir -m 755 "$WORK/served"
mkdir -m 700 "$WORK/home"
SERVERD_PID=
cleanup() {
  [ -n "$SERVERD_PID" ] && { kill -TERM "$SERVERD_PID" 2>/dev/null; wait "$SERVERD_PID" 2>/dev/null; }
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

head -c $((1 << 30)) /dev/urandom >"$WORK/served/big.bin"
cat "$WORK/served/big.bin" >/dev/null
export SYSCALLS_PW=bench
XDG_CONFIG_HOME=$WORK/home HOME=$WORK/home "$SERVERD" --port "$PORT" --folder "bench=$WORK/served" --read-write \
  --no-anonymous --user bench --password-env SYSCALLS_PW --max-users 0 --quiet >"$WORK/serverd.out" 2>&1 </dev/null &
SERVERD_PID=$!
for _ in $(seq 100); do grep -q '^Listening on ' "$WORK/serverd.out" 2>/dev/null && break; sleep 0.1; done

ARGS=(--port "$PORT" --user bench --password bench)
traced() {  # label, then the client's arguments
  local label=$1
  shift
  strace -c -f -p "$SERVERD_PID" -o "$WORK/$label.strace" &
  local tracer=$!
  sleep 1  # strace attaches to every thread before the transfer starts
  echo "## $label: $(timeout 120 "$CLIENT" "$@")"
  kill -INT "$tracer"
  wait "$tracer"
  cat "$WORK/$label.strace"
  echo
}
traced RETR retr "${ARGS[@]}" --path /bench/big.bin
traced STOR stor "${ARGS[@]}" "${ALLO[@]}" --path /bench/stored.bin --size $((1 << 30))
