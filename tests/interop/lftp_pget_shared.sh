#!/usr/bin/env bash
# Downloads of one file run at the same time, by default: lftp's segmented download
# (pget -n 4) gets a byte-identical file, and five curl downloads of one file at once all get it
# whole. Both clients keep their default settings. Usage: lftp_pget_shared.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: lftp_pget_shared.sh PATH-TO-KOBIX-SERVERD}
command -v lftp >/dev/null || { echo "lftp is not installed"; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

mkdir -p "$WORK/srv" "$WORK/down"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$WORK/srv/big.bin"

# Four segments and five downloads at once need more than the three sessions of a first start.
start_serverd pget-secret --max-users 6

FAILED=0
OUT=$(cd "$WORK/down" && HOME="$WORK" timeout 120 lftp -u tester,pget-secret -p "$PORT" 127.0.0.1 -e "
  set net:max-retries 1
  pget -n 4 /A/big.bin
  quit" 2>&1)
STATUS=$?
[ -n "$OUT" ] && echo "$OUT"
if [ $STATUS -ne 0 ]; then echo "FAIL lftp exit status $STATUS"; FAILED=1; fi
if cmp -s "$WORK/srv/big.bin" "$WORK/down/big.bin"; then echo "ok   pget -n 4 gave a byte-identical file"; else echo "FAIL pget -n 4 gave another file"; FAILED=1; fi
# Four segments means four RETR of the file, with REST for three of them.
RETRS=$(grep -c 'Recv : RETR .*big.bin$' "$WORK/server.out")
if [ "$RETRS" -ge 2 ]; then echo "ok   $RETRS segments"; else echo "FAIL $RETRS segments"; FAILED=1; fi
if grep -q 'Sent : 550' "$WORK/server.out"; then echo "FAIL a segment was refused"; FAILED=1; else echo "ok   no segment refused"; fi
wait_sessions_ended

PIDS=()
for i in 1 2 3 4 5; do
  timeout 120 curl -s -o "$WORK/down/copy$i.bin" "ftp://tester:pget-secret@127.0.0.1:$PORT/A/big.bin" &
  PIDS+=($!)
done
for i in 1 2 3 4 5; do
  wait "${PIDS[$((i - 1))]}" || { echo "FAIL curl $i exit status $?"; FAILED=1; }
  if cmp -s "$WORK/srv/big.bin" "$WORK/down/copy$i.bin"; then echo "ok   download $i whole"; else echo "FAIL download $i differs"; FAILED=1; fi
done

kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
[ $FAILED = 0 ] || tail -50 "$WORK/server.out"
exit $FAILED
