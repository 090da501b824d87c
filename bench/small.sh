#!/usr/bin/env bash
# Many small things with the native client (build/bin/ftpsmall) against kobix-serverd and the peer
# servers of ../shared/bench, all serving one temp folder, rounds interleaved (the order rotates
# each round) so that ratios come from one run. Prints a markdown table of medians (min–max): files
# (or sessions) per second and the server's CPU milliseconds per 1,000 of them (its whole process
# tree, by the kernel's task clocks: run it as root or with perf_event_paranoid <= 1, or the CPU is
# counted in clock ticks), then each kobix-serverd build against the best peer. Measured, not
# asserted.
#
# Usage: bench/small.sh [--serverd NAME=PATH]... [--only vsftpd,pure-ftpd,proftpd,pyftpdlib]
#                       [--runs 5] [--workloads retr,retr4,stor,walk,sessions] [--client PATH]
#                       [--out FILE] [--serverd-args "..."]   (added to every kobix-serverd command line)
#   retr      one session: RETR of 1,000 files of 4 KiB, a passive connection each
#   retr4     the same 1,000 files dealt out among 4 sessions at once
#   stor      one session: STOR of 1,000 files of 4 KiB from memory
#   walk      one session: MLSD (LIST where the server has no MLSD) of a tree of 100 folders with
#             50 files of 4 KiB each, and RETR of all 5,000 files, as a sync tool does
#   sessions  connect, log in, QUIT: 1,000 times or for 2 seconds, whichever ends first (CPU per
#             1,000 sessions, counted in clock ticks: sessions end within the measurement)
# Up to four kobix-serverd builds (ports 21030, 21026, 21027, 21028), e.g. a baseline and changes.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
# The shared harness lies beside the checkout (or beside the folder of worktrees).
PEERS_DIR=
for candidate in "$HERE/../../shared/bench/peers" "$HERE/../../../shared/bench/peers"; do
  [ -d "$candidate" ] && { PEERS_DIR=$(cd "$candidate" && pwd); break; }
done
[ -n "$PEERS_DIR" ] || echo "no peers: ../shared/bench/peers not found" >&2
CLIENT=$HERE/../build/bin/ftpsmall
RUNS=5
WORKLOADS=retr,retr4,stor,walk,sessions
ONLY=vsftpd,pure-ftpd,proftpd,pyftpdlib
OUT=
SERVERDS=()
SERVERD_ARGS=
SESSIONS=1000
SESSION_SECONDS=2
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
[ -x "$CLIENT" ] || { echo "no client at $CLIENT (build the ftpsmall target)" >&2; exit 2; }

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

# 1,000 files for retr and retr4; the tree of the walk: 100 folders of 50 files.
python3 - "$SERVED/data" <<'PY'
import os, sys
root = sys.argv[1]
def write(path):
    with open(path, "wb") as f: f.write(os.urandom(4096))
    os.chmod(path, 0o644)
os.mkdir(os.path.join(root, "small"), 0o755)
for i in range(1000): write(os.path.join(root, "small", "f%04d.bin" % i))
os.mkdir(os.path.join(root, "tree"), 0o755)
for d in range(100):
    folder = os.path.join(root, "tree", "d%02d" % d)
    os.mkdir(folder, 0o755)
    for i in range(50): write(os.path.join(folder, "p%04d.bin" % i))
PY
chmod -R go+rX "$SERVED/data/small" "$SERVED/data/tree"

# target rows: name port user password remote-prefix pid
TARGETS=()
port_of=(21030 21026 21027 21028)
n=0
export SMALL_PW=bench
for entry in "${SERVERDS[@]}"; do
  name=${entry%%=*}; path=${entry#*=}; port=${port_of[$n]}; n=$((n + 1))
  mkdir -m 700 "$WORK/xdg-$name"
  XDG_CONFIG_HOME=$WORK/xdg-$name XDG_DOCUMENTS_DIR=$WORK/xdg-$name HOME=$WORK/xdg-$name \
    "$path" --port "$port" --folder "bench=$SERVED" --read-write --no-anonymous --user bench \
    --password-env SMALL_PW --max-users 0 --quiet $SERVERD_ARGS >"$WORK/$name.out" 2>&1 </dev/null &
  pid=$!
  SERVERD_PIDS+=("$pid")
  for _ in $(seq 100); do grep -q '^Listening on ' "$WORK/$name.out" && break; sleep 0.1; done
  TARGETS+=("$name $port bench bench /bench/data $pid")
done
IFS=, read -r -a PEERS <<<"$ONLY"
for peer in "${PEERS[@]}"; do
  [ -n "$PEERS_DIR" ] || break
  case $peer in
    vsftpd) port=21021; user=anonymous; pass=small@ ;;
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
LOAD_START=$(uptime)
echo "load at start: $LOAD_START" >&2
IFS=, read -r -a LOADS <<<"$WORKLOADS"
count=${#TARGETS[@]}
for round in $(seq 1 "$RUNS"); do
  for workload in "${LOADS[@]}"; do
    for k in $(seq 0 $((count - 1))); do
      read -r name port user pass remote pid <<<"${TARGETS[$(((k + round) % count))]}"
      args=(--port "$port" --user "$user" --password "$pass" --server-pid "$pid")
      case $workload in
        retr) line=$(timeout 120 "$CLIENT" retr "${args[@]}" --remote "$remote/small" --count 1000) ;;
        retr4) line=$(timeout 120 "$CLIENT" retr "${args[@]}" --remote "$remote/small" --count 1000 --sessions 4) ;;
        stor) line=$(timeout 120 "$CLIENT" stor "${args[@]}" --remote "$remote/upload" --count 1000 --size 4096 \
                       --tag "$name-$round")
              rm -f "$SERVED/data/upload/$name-$round"-*.bin ;;
        walk) line=$(timeout 180 "$CLIENT" walk "${args[@]}" --remote "$remote/tree") ;;
        sessions) line=$(timeout 120 "$CLIENT" sessions "${args[@]}" --count "$SESSIONS" --seconds "$SESSION_SECONDS") ;;
        *) echo "unknown workload $workload" >&2; exit 2 ;;
      esac
      [ -n "$line" ] && echo "$name $workload $line" >>"$RESULTS"
      echo "round $round $name $workload $line" >&2
    done
  done
done
LOAD_END=$(uptime)
echo "load at end: $LOAD_END" >&2

KOBIX_NAMES=
for entry in "${SERVERDS[@]}"; do KOBIX_NAMES="$KOBIX_NAMES ${entry%%=*}"; done
python3 - "$RESULTS" "$RUNS" "$LOAD_START" "$LOAD_END" "$KOBIX_NAMES" <<'PY' | tee ${OUT:+"$OUT"}
import statistics, sys
rows, order, inexact = {}, [], set()
for line in open(sys.argv[1]):
    name, workload, op, rate, cpu, items, secs, nbytes, how = line.split()
    if name not in order: order.append(name)
    if how != "exact": inexact.add(name)
    rows.setdefault((workload, name), []).append((float(rate), float(cpu)))
kobix = sys.argv[5].split()
peers = [n for n in order if n not in kobix]
names = [n for n in order if n in kobix] + peers
def cell(values, digits):
    f = "%%.%df" % digits
    return (f + " (" + f + "–" + f + ")") % (statistics.median(values), min(values), max(values))
print("Runs: %s per cell; load at the start: %s; at the end: %s\n" % (sys.argv[2], sys.argv[3].strip(), sys.argv[4].strip()))
if inexact: print("CPU of %s in clock ticks (no task clock counters)\n" % ", ".join(sorted(inexact)))
print("| workload | " + " | ".join(names) + " |")
print("|---|" + "---|" * len(names))
labels = {"retr": ("1,000 x RETR 4 KiB, one session (files/s)", "files"),
          "retr4": ("1,000 x RETR 4 KiB, 4 sessions at once (files/s)", "files"),
          "stor": ("1,000 x STOR 4 KiB, one session (files/s)", "files"),
          "walk": ("walk: listing + RETR of 5,000 files in 100 folders (files/s)", "files"),
          "sessions": ("sessions: connect, log in, QUIT (sessions/s)", "sessions")}
present = [w for w in labels if any((w, n) in rows for n in names)]
for w in present:
    label, unit = labels[w]
    print("| %s | " % label + " | ".join(cell([r for r, _ in rows[(w, n)]], 0) if (w, n) in rows else "-" for n in names) + " |")
    print("|   server CPU ms per 1,000 %s | " % unit + " | ".join(cell([c for _, c in rows[(w, n)]], 0) if (w, n) in rows else "-" for n in names) + " |")
if kobix and peers:
    print("\nAgainst the best peer (ratio of medians; CPU: lower is better):\n")
    print("| workload | " + " | ".join(kobix) + " |")
    print("|---|" + "---|" * len(kobix))
    for w in present:
        rate = {n: statistics.median([r for r, _ in rows[(w, n)]]) for n in names if (w, n) in rows}
        cpu = {n: statistics.median([c for _, c in rows[(w, n)]]) for n in names if (w, n) in rows}
        fast = max((n for n in peers if n in rate), key=lambda n: rate[n], default=None)
        thrift = min((n for n in peers if n in cpu), key=lambda n: cpu[n], default=None)
        cells = []
        for k in kobix:
            if k not in rate or fast is None: cells.append("-"); continue
            cells.append("%.2fx %s; CPU %.2fx %s" % (rate[k] / rate[fast], fast, cpu[k] / cpu[thrift] if cpu[thrift] else float("nan"), thrift))
        print("| %s | " % w + " | ".join(cells) + " |")
PY
