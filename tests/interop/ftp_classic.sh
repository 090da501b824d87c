#!/usr/bin/env bash
# The classic BSD ftp client (Debian's ftp, which is tnftp) with its defaults against a fresh
# kobix-serverd: a download is interrupted with SIGINT, as Ctrl-C would, so the client sends its
# abort (IAC IP, IAC as urgent data, then DM ABOR); the same session then answers the next
# commands. Usage: ftp_classic.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: ftp_classic.sh PATH-TO-KOBIX-SERVERD}
command -v ftp >/dev/null || { echo "ftp is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

mkdir -p "$WORK/srv/docs" "$WORK/down"
head -c 30000000 /dev/urandom >"$WORK/srv/slow.bin"  # taken at 1 MB/s, so it still runs when interrupted
echo "after the abort" >"$WORK/srv/docs/after.txt"

start_serverd ftp-secret  # its activity log is shown if the job fails

# The client reads its commands from a pipe, one at a time, as from a terminal. If it has gone
# before the script's last commands, writing them must not end the script (SIGPIPE) before it reports.
trap '' PIPE
mkfifo "$WORK/commands"
# The run is bounded by timeout, which in its default mode hands a signal it receives on twice: to
# the client and again to the client's process group. Two SIGINTs are two Ctrl-Cs; when the second
# lands while the client waits for the server's answer to the first abort, tnftp gives up the session
# ("remote abort aborted; closing connection"). With --foreground the client gets the signal once.
timeout --foreground 60 ftp -n -v 127.0.0.1 "$PORT" <"$WORK/commands" >"$WORK/ftp.out" 2>&1 &
CLIENT_PID=$!
exec 3>"$WORK/commands"
printf 'user tester ftp-secret\nbinary\ncd A\nrate get 1000000\nget slow.bin %s\n' "$WORK/down/slow.bin" >&3
STARTED=
for _ in $(seq 1 300); do  # until the download has begun (at most 30 s)
  [ -s "$WORK/down/slow.bin" ] && { STARTED=yes; break; }
  kill -0 "$CLIENT_PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$STARTED" ] && kill -INT "$CLIENT_PID"  # timeout hands the signal on to ftp
printf 'get docs/after.txt %s\nbye\n' "$WORK/down/after.txt" >&3
exec 3>&-
wait "$CLIENT_PID"
STATUS=$?

FAILED=0
if [ -z "$STARTED" ]; then
  echo "FAIL the download did not begin (ftp exit status $STATUS)"; FAILED=1
elif [ "$STATUS" = 0 ] && cmp -s "$WORK/srv/docs/after.txt" "$WORK/down/after.txt" &&
   [ "$(stat -c %s "$WORK/down/slow.bin")" -lt 30000000 ]; then
  echo "ok   interrupted download, then a download on the same session"
else
  echo "FAIL interrupted download (ftp exit status $STATUS)"; FAILED=1
fi
grep -E '^(226|426|221) ' "$WORK/ftp.out" | sed 's/^/     /'
[ "$FAILED" = 0 ] || { cat "$WORK/ftp.out"; tail -30 "$WORK/server.out"; }

kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
exit $FAILED
