#!/usr/bin/env bash
# A client whose packets stop arriving (as from a phone gone to sleep): kobix-serverd --max-users 1
# runs in a network namespace of its own, the client logs in from a second one over a veth pair,
# then the client's end of the pair goes down, so nothing it sends or answers arrives any more. Prints
# the time until the server greets a new client (on its own loopback) again. Needs root for the
# namespaces, which are made here and removed at the end. Usage: vanish_netns.sh PATH-TO-KOBIX-SERVERD [LIMIT-S]
set -u
SERVERD=$(realpath "${1:?usage: vanish_netns.sh PATH-TO-KOBIX-SERVERD [LIMIT-S]}")
LIMIT=${2:-300}
SRV=kobix-vanish-srv CLI=kobix-vanish-cli
WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  ip netns del "$SRV" 2>/dev/null; ip netns del "$CLI" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
ip netns add "$SRV" && ip netns add "$CLI" || exit 1
ip link add kvs0 type veth peer name kvc0
ip link set kvs0 netns "$SRV"; ip link set kvc0 netns "$CLI"
ip netns exec "$SRV" sh -c 'ip addr add 10.215.0.1/24 dev kvs0 && ip link set kvs0 up && ip link set lo up'
ip netns exec "$CLI" sh -c 'ip addr add 10.215.0.2/24 dev kvc0 && ip link set kvc0 up && ip link set lo up'

mkdir -p "$WORK/srv"
XDG_CONFIG_HOME="$WORK/config" XDG_DOCUMENTS_DIR="$WORK/docs" VANISH_PW=secret ip netns exec "$SRV" \
  "$SERVERD" --port 21090 --max-users 1 --folder "A=$WORK/srv" --user u --password-env VANISH_PW --quiet >"$WORK/out" 2>&1 &
SERVER_PID=$!
sleep 1

# The client logs in and then sleeps; its end of the link goes down under it.
ip netns exec "$CLI" python3 -c '
import socket, time
s = socket.create_connection(("10.215.0.1", 21090), timeout=5)
s.recv(1000); s.sendall(b"USER u\r\n"); s.recv(1000); s.sendall(b"PASS secret\r\n"); print(s.recv(1000).decode().strip(), flush=True)
time.sleep(600)' &
CLIENT=$!
sleep 1
ip netns exec "$CLI" ip link set kvc0 down
START=$(date +%s.%N)
RESULT="not within $LIMIT s"
while :; do
  NOW=$(date +%s.%N)
  ELAPSED=$(echo "$NOW - $START" | bc)
  [ "$(echo "$ELAPSED > $LIMIT" | bc)" = 1 ] && break
  GREETING=$(ip netns exec "$SRV" python3 -c '
import socket
s = socket.create_connection(("127.0.0.1", 21090), timeout=5)
print(s.recv(1000).decode()[:3])' 2>/dev/null)
  if [ "$GREETING" = 220 ]; then RESULT="$(printf %.1f "$ELAPSED") s"; break; fi
  sleep 1
done
kill "$CLIENT" 2>/dev/null; wait "$CLIENT" 2>/dev/null
echo "vanish (packets dropped, --max-users 1): the next client is greeted after $RESULT"
