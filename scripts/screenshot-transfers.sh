#!/usr/bin/env bash
# Takes the picture of the window's transfer view shown in the README,
# docs/screenshots/transfers.png: three clients connected, one of them (curl, slowed down with
# --limit-rate) downloading a 20 MB file, with 보기 → 전송 보기 switched on (ShowTransfers in the
# settings).
#
# As scripts/screenshot.sh does, everything runs in a throw-away setting (a private X server, and
# settings, documents and run-time folders under a temporary folder), with the hooks
# KOBIX_AUTOSTART=1 (start at once) and KOBIX_SCREENSHOT=FILE (a second start saves the picture).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kobix-server kobix-serverd

output="$PWD/docs/screenshots/transfers.png"
program="$PWD/build/bin/kobix-server"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR" "$work/Videos" "$work/Photos"
mkdir -m 700 "$XDG_RUNTIME_DIR"
head -c $((20 << 20)) /dev/urandom >"$work/Videos/여행.mp4"
printf 'a picture\n' >"$work/Photos/beach.jpg"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# The settings: two folders, the account phone and anonymous access, and the transfer view on.
FTP_PW=secret build/bin/kobix-serverd --port "$port" --folder "Videos=$work/Videos" --folder "Photos=$work/Photos" \
  --anonymous --user phone --password-env FTP_PW --read-only --save >"$work/serverd.out" 2>&1 &
serverd=$!
for _ in $(seq 100); do grep -q '^Listening on' "$work/serverd.out" && break; sleep 0.1; done
kill "$serverd"; wait "$serverd" 2>/dev/null || true
python3 - "$XDG_CONFIG_HOME/KOBIXServer/settings.json" <<'PYTHON'
import json, sys
path = sys.argv[1]
settings = json.load(open(path, encoding="utf-8"))
settings["keys"]["Software"]["keys"]["Brantix"]["keys"]["KOBIXServer"]["values"]["ShowTransfers"] = 1
json.dump(settings, open(path, "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PYTHON

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

rm -f "$output"
KOBIX_AUTOSTART=1 KOBIX_TEST_HOOKS=1 KOBIX_SCREENSHOT="$output" "$program" >"$work/window.out" 2>&1 &
window=$!
pids+=("$window")
for _ in $(seq 100); do grep -q '^Ready\.' "$work/window.out" && break; sleep 0.1; done

# The download, at 300 KB/s so that it runs for about a minute.
curl -s --limit-rate 300k -o /dev/null --user phone:secret "ftp://127.0.0.1:$port/Videos/%EC%97%AC%ED%96%89.mp4" &
pids+=($!)

python3 - "$port" "$program" <<'PYTHON'
import ftplib, subprocess, sys, time

port, program = int(sys.argv[1]), sys.argv[2]
clients = []
for _ in range(2):
    client = ftplib.FTP()
    client.connect("127.0.0.1", port, timeout=10)
    client.encoding = "utf-8"
    client.login("anonymous", "guest@example.com")
    clients.append(client)
clients[0].cwd("/Photos")
clients[0].retrlines("LIST", lambda line: None)
clients[1].nlst()
time.sleep(20)  # the rate settles and the graph gets some seconds
subprocess.run([program], check=False)  # the second start: the first saves its picture and closes
for client in clients:
    client.quit()
PYTHON

wait "$window" || true
[ -s "$output" ] || { echo "no picture was saved"; cat "$work/window.out"; exit 1; }
echo "Saved $output"
