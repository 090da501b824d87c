#!/usr/bin/env bash
# Five clients download at once, each its own 256 MiB file, from kobix-serverd and from proftpd
# side by side on loopback, in alternating rounds; prints each round's aggregate MB/s and the
# medians. kobix-serverd opens a download exclusively, so five clients of ONE file would be
# refused; this measures how the server scales over five transfers, which is what the shared
# harness's one-file workload asks. Measured, not asserted.
# Usage: parallel_retr.sh PATH-TO-KOBIX-SERVERD [ROUNDS]   (the peers need ../shared/bench/peers/install.sh)
set -u

SERVERD=${1:?usage: parallel_retr.sh PATH-TO-KOBIX-SERVERD [ROUNDS]}
ROUNDS=${2:-5}
PEERS=$(cd "$(dirname "$0")/../../shared/bench/peers" 2>/dev/null && pwd)
WORK=$(mktemp -d)
chmod 755 "$WORK"
SERVER_PID=
PEER_PID=
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
  if [ -n "$PEER_PID" ]; then "$PEERS/stop.sh" "$PEER_PID" >/dev/null 2>&1; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

for i in 1 2 3 4 5; do head -c $((256 << 20)) /dev/urandom >"$WORK/p$i.bin"; done
cat "$WORK"/p*.bin >/dev/null  # into the page cache

XDG_CONFIG_HOME="$WORK/config" XDG_DOCUMENTS_DIR="$WORK/docs" BENCH_PW=bench \
  "$SERVERD" --port 21031 --folder d="$WORK" --user bench --password-env BENCH_PW --max-users 0 --quiet \
  >/dev/null 2>&1 &
SERVER_PID=$!
[ -n "$PEERS" ] && PEER_PID=$("$PEERS/proftpd.sh" start --port 21023 --dir "$WORK")
sleep 1

round() {  # name url-prefix → aggregate MB/s of five parallel curls
  local start end pids=()
  start=$(date +%s.%N)
  for i in 1 2 3 4 5; do
    curl -s -u bench:bench -o /dev/null --max-time 120 "$2/p$i.bin" & pids+=($!)
  done
  wait "${pids[@]}"
  end=$(date +%s.%N)
  python3 -c "print(round(5 * 268435456 / ($end - $start) / 1e6))"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
: >"$WORK/kobix.txt"; : >"$WORK/proftpd.txt"
for r in $(seq 1 "$ROUNDS"); do
  k=$(round kobix ftp://127.0.0.1:21031/d); echo "round $r kobix-serverd $k MB/s"; echo "$k" >>"$WORK/kobix.txt"
  if [ -n "$PEER_PID" ]; then
    p=$(round proftpd ftp://127.0.0.1:21023); echo "round $r proftpd $p MB/s"; echo "$p" >>"$WORK/proftpd.txt"
  fi
done
echo "median kobix-serverd $(median <"$WORK/kobix.txt") MB/s"
[ -n "$PEER_PID" ] && echo "median proftpd $(median <"$WORK/proftpd.txt") MB/s"
