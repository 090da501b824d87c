# Shared by the real-client scripts: a temporary folder removed at the end (which also holds the
# server's settings), and a fresh kobix-serverd serving "$WORK/srv" as /A for the account tester, stopped by
# its pid at the end. Source it after setting SERVERD; then call start_serverd with the account's password and any
# further options. It sets WORK before, and PORT and SERVER_PID after the start.

WORK=$(mktemp -d)
SERVER_PID=
# The server's settings and default folder stay in WORK, away from the user's own.
export XDG_CONFIG_HOME="$WORK/config" XDG_DOCUMENTS_DIR="$WORK/Documents"
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
  fi
  [ -n "${KEEP:-}" ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

start_serverd() {  # PASSWORD [more kobix-serverd options]
  export KOBIX_INTEROP_PW=$1
  shift
  mkdir -p "$WORK/srv"
  : >"$WORK/server.out"  # read below before the server has written (or the shell has opened) it
  "$SERVERD" --port 0 --folder "A=$WORK/srv" --read-write --user tester --password-env KOBIX_INTEROP_PW "$@" \
    >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  PORT=
  for _ in $(seq 1 100); do
    PORT=$(sed -n 's/^Listening on 0\.0\.0\.0:\([0-9][0-9]*\).*/\1/p' "$WORK/server.out" | head -1)
    [ -n "$PORT" ] && return 0
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "kobix-serverd did not start:"; cat "$WORK/server.out"; exit 1
}

# Waits (at most 10 s) until every session the server has accepted has ended. A client program may
# exit a moment before the server has closed its side, and a session still closing keeps the file it
# transferred locked against the next job.
wait_sessions_ended() {
  local connected ended
  for _ in $(seq 1 100); do
    connected=$(grep -c ' Stat Connected\.$' "$WORK/server.out")
    ended=$(grep -c ' Stat Disconnected\.$' "$WORK/server.out")
    [ "$connected" = "$ended" ] && return 0
    sleep 0.1
  done
  echo "sessions still open after 10 s: $connected connected, $ended ended"
}
