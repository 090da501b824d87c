#!/usr/bin/env bash
# lftp, with its default settings, cancels an upload whose data connection stays open while no byte
# flows, and then runs another command. The server answers the ABOR at once, so lftp goes on over the
# same control connection instead of waiting out its time-out. Usage: lftp_abort_upload.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: lftp_abort_upload.sh PATH-TO-KOBIX-SERVERD}
command -v lftp >/dev/null || { echo "lftp is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

mkdir -p "$WORK/srv/up"
echo "already there" >"$WORK/srv/up/other.txt"
# The upload's source: a pipe whose writer sends a first piece and then holds it open without
# writing, so the upload stalls with its data connection open.
mkfifo "$WORK/stalled.bin"
(head -c 100000 /dev/zero; sleep 100) >"$WORK/stalled.bin" &
WRITER=$!
stop_writer() { kill "$WRITER" 2>/dev/null; wait "$WRITER" 2>/dev/null; cleanup; }
trap stop_writer EXIT

start_serverd lftp-secret

FAILED=0
# The whole run is bounded (a hang guard): lftp's own time-out for an unanswered ABOR is 300 s.
OUT=$(HOME="$WORK" timeout 60 lftp -u tester,lftp-secret -p "$PORT" 127.0.0.1 -e "
  put -O /A/up $WORK/stalled.bin &
  !bash $(dirname "$0")/lib/wait_for.sh $WORK/server.out "Sent : 150 "
  kill all
  cat /A/up/other.txt
  quit" 2>&1)
STATUS=$?
echo "$OUT"
if [ $STATUS -ne 0 ]; then echo "FAIL lftp exit status $STATUS"; FAILED=1; fi
if echo "$OUT" | grep -q "already there"; then echo "ok   download after the cancelled upload"; else echo "FAIL no download after the cancelled upload"; FAILED=1; fi

# The log: ABOR (after lftp's Telnet interrupt bytes) was answered with 226 on the connection of the
# upload, and that same connection then carried the download (lftp did not have to log in again).
ABOR_LINE=$(grep -m1 'Recv : .*ABOR$' "$WORK/server.out")
PEER=$(echo "$ABOR_LINE" | grep -o '127\.0\.0\.1:[0-9]*' | head -1)
if [ -z "$PEER" ]; then
  echo "FAIL no ABOR in the server log"; FAILED=1
else
  AFTER=$(sed -n "/Recv : .*ABOR\$/,\$p" "$WORK/server.out" | grep -F "$PEER")
  if echo "$AFTER" | grep -q ' 226 '; then echo "ok   ABOR answered with 226"; else echo "FAIL ABOR not answered"; FAILED=1; fi
  if echo "$AFTER" | grep -q 'Recv : RETR'; then echo "ok   the same connection went on"; else echo "FAIL the connection of the upload did not go on"; FAILED=1; fi
  LOGINS=$(grep -c ' PASS ' "$WORK/server.out")
  if [ "$LOGINS" = 1 ]; then echo "ok   one login"; else echo "FAIL $LOGINS logins"; FAILED=1; fi
fi

kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
[ $FAILED = 0 ] || cat "$WORK/server.out"
exit $FAILED
