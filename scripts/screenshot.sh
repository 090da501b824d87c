#!/usr/bin/env bash
# Takes the picture of the main window shown in the README, docs/screenshots/main-window.png;
# "scripts/screenshot.sh en" takes the English window (kobix-server --lang en) instead, into
# docs/screenshots/main-window-en.png.
#
# Everything runs in a throw-away setting: a private X server (Xvfb), and settings, documents and
# run-time folders under a temporary folder, so the user's own settings and a running instance are
# not touched. The settings (a free port, two sample folders, anonymous access) are written with
# kobix-serverd --save. The window is then started with two hooks of kobix-server that only this
# script and the tests use:
#   KOBIX_AUTOSTART=1      the server starts at once, as if Start had been chosen;
#   KOBIX_SCREENSHOT=FILE  the next raise request (a second start of the program) saves a picture
#                          of the window to FILE and closes the window.
# A few FTP clients (Python's ftplib) connect over loopback so that the lists have rows; one of
# them starts the program a second time while the others are still connected.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kobix-server kobix-serverd

case "${1:-ko}" in
  ko) output="$PWD/docs/screenshots/main-window.png" window_options=() greeting="KOBIX 서버에 오신 것을 환영합니다." ;;
  en) output="$PWD/docs/screenshots/main-window-en.png" window_options=(--lang en) greeting="Welcome to KOBIX Server." ;;
  *) echo "usage: scripts/screenshot.sh [ko|en]" >&2; exit 2 ;;
esac
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/documents" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR" "$work/Music" "$work/Photos"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'la la la\n' >"$work/Music/노래.mp3"
printf 'a picture\n' >"$work/Photos/beach.jpg"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# Writes the settings, then stops the headless server again once it listens.
build/bin/kobix-serverd --port "$port" --folder "Music=$work/Music" --folder "Photos=$work/Photos" --anonymous --read-only \
  --greeting "$greeting" --save >"$work/serverd.out" 2>&1 &
serverd=$!
for _ in $(seq 100); do grep -q '^Listening on' "$work/serverd.out" && break; sleep 0.1; done
kill "$serverd"; wait "$serverd" 2>/dev/null || true

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

rm -f "$output"
KOBIX_AUTOSTART=1 KOBIX_TEST_HOOKS=1 KOBIX_SCREENSHOT="$output" build/bin/kobix-server "${window_options[@]}" >"$work/window.out" 2>&1 &
window=$!
pids+=("$window")

python3 - "$port" "$PWD/build/bin/kobix-server" <<'PYTHON'
import ftplib, subprocess, sys, time

port, program = int(sys.argv[1]), sys.argv[2]

def connect():
    for _ in range(100):  # the window starts the server as soon as its event loop runs
        try:
            client = ftplib.FTP()
            client.connect("127.0.0.1", port, timeout=10)
            return client
        except OSError:
            time.sleep(0.1)
    sys.exit("the window's server did not start")

clients = [connect() for _ in range(3)]
for client in clients:
    client.encoding = "utf-8"
    client.login("anonymous", "guest@example.com")
    client.sendcmd("OPTS UTF8 ON")
clients[0].sendcmd("SYST")
clients[0].nlst()
clients[0].cwd("/Music")
clients[0].retrlines("LIST", lambda line: None)
clients[1].cwd("/Photos")
clients[1].sendcmd("TYPE I")
clients[1].size("beach.jpg")
clients[1].retrbinary("RETR beach.jpg", lambda data: None)
clients[2].quit()
time.sleep(1)  # let the window take the last lines in before the picture
subprocess.run([program], check=False)  # the second start: the first saves its picture and closes
for client in clients[:2]:
    client.quit()
PYTHON

wait "$window" || true
[ -s "$output" ] || { echo "no picture was saved"; cat "$work/window.out"; exit 1; }
echo "Saved $output"
