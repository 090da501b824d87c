#!/usr/bin/env bash
# aria2's segmented download (-x 4 -s 4) of one file from a fresh kobix-serverd with the server's
# defaults: several segments of the file are read at once, none is refused, and the file arrives
# whole (aria2 checks it against its SHA-256, and so does this script). Usage: aria2.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: aria2.sh PATH-TO-KOBIX-SERVERD}
command -v aria2c >/dev/null || { echo "aria2c is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"
. "$(dirname "$0")/lib/checks.sh"

mkdir -p "$WORK/srv" "$WORK/down"
head -c $((16 * 1024 * 1024)) /dev/urandom >"$WORK/srv/big.bin"
SUM=$(sha256sum "$WORK/srv/big.bin" | cut -d' ' -f1)

start_serverd aria2-secret

# aria2 splits no range smaller than twice its --min-split-size (20 MiB by default), so a file of a
# few MiB is fetched by one connection unless that size is lowered: with 1 MiB the four segments
# start at once. The server's three slots refuse aria2's fourth connection; aria2 then leaves that
# segment to the connections it has.
HOME="$WORK" timeout 120 aria2c -x 4 -s 4 -k 1M --checksum="sha-256=$SUM" -d "$WORK/down" \
  "ftp://tester:aria2-secret@127.0.0.1:$PORT/A/big.bin" >"$WORK/aria2.out" 2>&1
STATUS=$?
if [ $STATUS = 0 ] && [ "$(sha256sum "$WORK/down/big.bin" | cut -d' ' -f1)" = "$SUM" ]; then
  ok "aria2c -x 4 -s 4 gave the file with its checksum"
else
  fail "aria2c -x 4 -s 4 (exit status $STATUS)"; tail -20 "$WORK/aria2.out"
fi
# Each segment after the first is a RETR after a REST into the middle of the file.
SEGMENTS=$(grep -c 'Recv : REST [1-9]' "$WORK/server.out")
if [ "$SEGMENTS" -ge 1 ]; then ok "$((SEGMENTS + 1)) segments"; else fail "aria2 read the file in one piece"; fi
# aria2 asks for nothing the server may refuse (CWD, SIZE, REST, RETR of one file).
if grep 'Sent : 5[0-9][0-9]' "$WORK/server.out"; then fail "a segment was refused"; else ok "no segment refused"; fi

wait_sessions_ended
expect_server_alive
[ $FAILED = 0 ] || tail -40 "$WORK/server.out"
exit $FAILED
