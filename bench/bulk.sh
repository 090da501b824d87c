#!/usr/bin/env bash
# Bulk transfers with the native client (build/bin/ftpbulk) against kobix-serverd and the peer
# servers of ../shared/bench, all serving one temp folder, rounds interleaved (the order rotates each
# round) so that ratios come from one run. Prints a markdown table of medians (min–max): MB/s and
# the server's CPU seconds per GiB (its whole process tree). Measured, not asserted.
#
# Usage: bench/bulk.sh [--serverd NAME=PATH]... [--only vsftpd,pure-ftpd,proftpd,pyftpdlib]
#                      [--runs 7] [--workloads ceiling,retr,stor,par5] [--client PATH] [--out FILE]
#                      [--serverd-args "--shared-reads"]   (added to every kobix-serverd command line)
#   retr  RETR of a 1 GiB file      stor  STOR of 1 GiB from memory
#   allo  the same STOR after ALLO announced its size
#   par5  five sessions at once, each RETR of its own 256 MiB file
#   par1  five sessions at once, all RETR of one 256 MiB file (kobix-serverd: with --shared-reads)
#   ceiling  no server: a child process sendfile()s the 1 GiB file (non-blocking, 128 KiB pieces) to the client's receive loop
# Up to four kobix-serverd builds (ports 21030, 21026, 21027, 21028), e.g. a baseline and changes.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# The shared harness lies beside the checkout (or beside the folder of worktrees).
PEERS_DIR=
for candidate in "$HERE/../../shared/bench/peers" "$HERE/../../../shared/bench/peers"; do
  [ -d "$candidate" ] && { PEERS_DIR=$(cd "$candidate" && pwd); break; }
done
[ -n "$PEERS_DIR" ] || echo "no peers: ../shared/bench/peers not found" >&2
CLIENT=$HERE/../build/bin/ftpbulk
RUNS=7
WORKLOADS=ceiling,retr,stor,par5
ONLY=vsftpd,pure-ftpd,proftpd,pyftpdlib
OUT=
SERVERDS=()
SERVERD_ARGS=
while [ $# -gt 0 ]; do
  case $1 in
    --serverd) SERVERDS+=("$2"); shift 2 ;;
    --serverd-args) SERVERD_ARGS=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --workloads) WORKLOADS=$2; shift 2 ;;
    --client) CLIENT=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$CLIENT" ] || { echo "no client at $CLIENT (build the ftpbulk target)" >&2; exit 2; }

WORK=$(mktemp -d)
chmod 711 "$WORK"
SERVED=$WORK/served
mkdir -m 755 "$SERVED" "$SERVED/data"
mkdir -m 777 "$SERVED/data/upload"
PIDS=()
SERVERD_PIDS=()
cleanup() {
  for pid in "${SERVERD_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ ${#PIDS[@]} -gt 0 ] && "$PEERS_DIR/stop.sh" "${PIDS[@]}" >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

head -c $((1 << 30)) /dev/urandom >"$SERVED/data/big.bin"
for i in 1 2 3 4 5; do head -c $((256 << 20)) /dev/urandom >"$SERVED/data/p$i.bin"; done
chmod 644 "$SERVED"/data/*.bin
cat "$SERVED"/data/*.bin >/dev/null  # into the page cache

# target rows: name port user password remote-prefix pid
TARGETS=()
port_of=(21030 21026 21027 21028)
n=0
export BULK_PW=bench
for entry in "${SERVERDS[@]}"; do
  name=${entry%%=*}; path=${entry#*=}; port=${port_of[$n]}; n=$((n + 1))
  mkdir -m 700 "$WORK/xdg-$name"
  XDG_CONFIG_HOME=$WORK/xdg-$name XDG_DOCUMENTS_DIR=$WORK/xdg-$name HOME=$WORK/xdg-$name \
    "$path" --port "$port" --folder "bench=$SERVED" --read-write --no-anonymous --user bench \
    --password-env BULK_PW --max-users 0 --quiet $SERVERD_ARGS >"$WORK/$name.out" 2>&1 </dev/null &
  pid=$!
  SERVERD_PIDS+=("$pid")
  for _ in $(seq 100); do grep -q '^Listening on ' "$WORK/$name.out" && break; sleep 0.1; done
  TARGETS+=("$name $port bench bench /bench/data $pid")
done
IFS=, read -r -a PEERS <<<"$ONLY"
for peer in "${PEERS[@]}"; do
  [ -n "$PEERS_DIR" ] || break
  case $peer in
    vsftpd) port=21021; user=anonymous; pass=bulk@ ;;
    pure-ftpd) port=21022; user=bench; pass=bench ;;
    proftpd) port=21023; user=bench; pass=bench ;;
    pyftpdlib) port=21024; user=bench; pass=bench ;;
    *) echo "unknown peer $peer" >&2; exit 2 ;;
  esac
  pid=$("$PEERS_DIR/$peer.sh" start --port "$port" --dir "$SERVED") || continue
  PIDS+=("$pid")
  TARGETS+=("$peer $port $user $pass /data $pid")
done
sleep 1

RESULTS=$WORK/results.txt
: >"$RESULTS"
echo "load at start: $(uptime)" >&2
IFS=, read -r -a LOADS <<<"$WORKLOADS"
count=${#TARGETS[@]}
for round in $(seq 1 "$RUNS"); do
  for workload in "${LOADS[@]}"; do
    if [ "$workload" = ceiling ]; then
      line=$(timeout 120 "$CLIENT" ceiling --file "$SERVED/data/big.bin") && echo "ceiling ceiling $line" >>"$RESULTS"
      continue
    fi
    for k in $(seq 0 $((count - 1))); do
      read -r name port user pass remote pid <<<"${TARGETS[$(((k + round) % count))]}"
      args=(--port "$port" --user "$user" --password "$pass" --server-pid "$pid")
      case $workload in
        retr) line=$(timeout 120 "$CLIENT" retr "${args[@]}" --path "$remote/big.bin") ;;
        stor|allo) extra=(); [ "$workload" = allo ] && extra=(--allo)
              line=$(timeout 120 "$CLIENT" stor "${args[@]}" "${extra[@]}" --path "$remote/upload/stor-$name.bin" --size $((1 << 30)))
              rm -f "$SERVED/data/upload/stor-$name.bin" ;;
        par5) line=$(timeout 120 "$CLIENT" retr "${args[@]}" --path "$remote/p%d.bin" --sessions 5) ;;
        par1) line=$(timeout 120 "$CLIENT" retr "${args[@]}" --path "$remote/p1.bin" --sessions 5) ;;
        *) echo "unknown workload $workload" >&2; exit 2 ;;
      esac
      [ -n "$line" ] && echo "$name $workload $line" >>"$RESULTS"
      echo "round $round $name $line" >&2
    done
  done
done
echo "load at end: $(uptime)" >&2

python3 - "$RESULTS" "$RUNS" "$(uptime)" <<'PY' | tee ${OUT:+"$OUT"}
import statistics, sys
rows = {}
order = []
for line in open(sys.argv[1]):
    name, workload, op, mbs, cpu, nbytes, secs = line.split()
    if name not in order: order.append(name)
    rows.setdefault((workload, name), []).append((float(mbs), float(cpu)))
def cell(values):
    return "%.0f (%.0f–%.0f)" % (statistics.median(values), min(values), max(values))
def cpucell(values):
    return "%.2f (%.2f–%.2f)" % (statistics.median(values), min(values), max(values))
names = [n for n in order if n != "ceiling"]
print("Runs: %s per cell; load at the end: %s\n" % (sys.argv[2], sys.argv[3].strip()))
if ("ceiling", "ceiling") in rows:
    v = rows[("ceiling", "ceiling")]
    print("Client ceiling (raw sendfile sender, no server): %s MB/s\n" % cell([m for m, _ in v]))
print("| workload | " + " | ".join(names) + " |")
print("|---|" + "---|" * len(names))
labels = {"retr": "RETR 1 GiB", "stor": "STOR 1 GiB from memory", "allo": "ALLO + STOR 1 GiB from memory",
          "par5": "5 x RETR 256 MiB, five files", "par1": "5 x RETR of one 256 MiB file"}
for workload in ("retr", "stor", "allo", "par5", "par1"):
    if not any((workload, n) in rows for n in names): continue
    print("| %s (MB/s) | " % labels[workload] + " | ".join(cell([m for m, _ in rows[(workload, n)]]) if (workload, n) in rows else "-" for n in names) + " |")
    print("|   server CPU s/GiB | " + " | ".join(cpucell([c for _, c in rows[(workload, n)]]) if (workload, n) in rows else "-" for n in names) + " |")
PY
