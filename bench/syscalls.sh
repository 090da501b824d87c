#!/usr/bin/env bash
# System calls of one RETR and one STOR of 1 GiB: starts kobix-serverd on loopback, attaches
# `strace -c -f` to it for each transfer made by build/bin/ftpbulk, and prints the calls per GiB
# (strace's summary table, one per transfer). With --small: the calls of 1,000 RETRs and 1,000
# STORs of 4 KiB files (build/bin/ftpsmall, a passive connection each), 1,000 sessions (connect,
# log in, QUIT), and each table's calls per file (or session). Measured, not asserted.
#
# Usage: bench/syscalls.sh PATH-TO-KOBIX-SERVERD [--allo] [--small] [--client PATH]
#   --allo   the upload announces its size with ALLO first
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SERVERD=${1:?usage: bench/syscalls.sh PATH-TO-KOBIX-SERVERD [--allo] [--client PATH]}
shift
CLIENT=$HERE/../build/bin/ftpbulk
SMALL_CLIENT=$HERE/../build/bin/ftpsmall
ALLO=()
SMALL=
while [ $# -gt 0 ]; do
  case $1 in
    --allo) ALLO=(--allo); shift ;;
    --small) SMALL=1; shift ;;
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

if [ -n "$SMALL" ]; then
  [ -x "$SMALL_CLIENT" ] || { echo "no client at $SMALL_CLIENT (build the ftpsmall target)" >&2; exit 2; }
  mkdir -m 755 "$WORK/served/small" "$WORK/served/upload"
  for i in $(seq 0 999); do head -c 4096 /dev/urandom >"$WORK/served/small/$(printf 'f%04d.bin' "$i")"; done
else
  head -c $((1 << 30)) /dev/urandom >"$WORK/served/big.bin"
  cat "$WORK/served/big.bin" >/dev/null
fi
export SYSCALLS_PW=bench
XDG_CONFIG_HOME=$WORK/home HOME=$WORK/home "$SERVERD" --port "$PORT" --folder "bench=$WORK/served" --read-write \
  --no-anonymous --user bench --password-env SYSCALLS_PW --max-users 0 --quiet >"$WORK/serverd.out" 2>&1 </dev/null &
SERVERD_PID=$!
for _ in $(seq 100); do grep -q '^Listening on ' "$WORK/serverd.out" 2>/dev/null && break; sleep 0.1; done

ARGS=(--port "$PORT" --user bench --password bench)
traced() {  # label, items (to divide the counts by; 0: none), client, then the client's arguments
  local label=$1 items=$2 client=$3
  shift 3
  strace -c -f -p "$SERVERD_PID" -o "$WORK/$label.strace" &
  local tracer=$!
  sleep 1  # strace attaches to every thread before the transfer starts
  echo "## $label: $(timeout 300 "$client" "$@")"
  kill -INT "$tracer"
  wait "$tracer"
  cat "$WORK/$label.strace"
  if [ "$items" -gt 0 ]; then
    echo
    echo "calls per item (of $items):"
    awk -v n="$items" '$1 ~ /^[0-9.]+$/ && NF >= 5 { name = $NF; calls = $4; errors = (NF == 6 ? $5 : 0);
      printf "  %-16s %6.2f%s\n", name, calls / n, (errors > 0 ? sprintf(" (%.2f failing)", errors / n) : "") }' \
      "$WORK/$label.strace"
  fi
  echo
}
if [ -n "$SMALL" ]; then
  traced "RETR-4KiB" 1000 "$SMALL_CLIENT" retr "${ARGS[@]}" --remote /bench/small --count 1000
  traced "STOR-4KiB" 1000 "$SMALL_CLIENT" stor "${ARGS[@]}" --remote /bench/upload --count 1000 --size 4096 --tag s
  traced "sessions" 1000 "$SMALL_CLIENT" sessions "${ARGS[@]}" --count 1000
else
  traced RETR 0 "$CLIENT" retr "${ARGS[@]}" --path /bench/big.bin
  traced STOR 0 "$CLIENT" stor "${ARGS[@]}" "${ALLO[@]}" --path /bench/stored.bin --size $((1 << 30))
fi
