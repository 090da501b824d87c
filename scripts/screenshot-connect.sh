#!/usr/bin/env bash
# Takes the pictures of the window's connect panel and of its notice about port 21 shown in the
# README: docs/screenshots/connect-panel.png and docs/screenshots/port21-notice.png.
#
# As scripts/screenshot.sh does, everything runs in a throw-away setting (a private X server, and
# settings, documents and run-time folders under a temporary folder), with the hooks
# KOBIX_AUTOSTART=1 (start at once) and KOBIX_SCREENSHOT=FILE (a second start saves the picture).
#   connect-panel.png  the connect panel switched on (ShowConnectPanel in the settings) while the
#                      server runs, one client logged in;
#   port21-notice.png  a start on port 21 by a user without the capability to bind it: run as root,
#                      the script runs the window as the user nobody for this picture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kobix-server kobix-serverd

shots="$PWD/docs/screenshots"
program="$PWD/build/bin/kobix-server"
serverd="$PWD/build/bin/kobix-serverd"
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

# A home of the given user's own under $work: settings, documents and run-time folder.
as_user=()
make_home() {
  local home="$work/$1"
  mkdir -p "$home/config" "$home/documents" "$home/run"
  chmod 700 "$home/run"
  [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$home"
  export XDG_CONFIG_HOME="$home/config" XDG_DOCUMENTS_DIR="$home/documents" XDG_RUNTIME_DIR="$home/run" HOME="$home"
}

# Runs the window until its picture is saved to $1: it starts the server at once, and once it is
# ready a second start (after the command $2 ran) has it save the picture and close.
picture() {
  local output="$1" before="$2" saved="$XDG_RUNTIME_DIR/picture.png"
  KOBIX_AUTOSTART=1 KOBIX_TEST_HOOKS=1 KOBIX_SCREENSHOT="$saved" "${as_user[@]}" "$program" >"$work/window.out" 2>&1 &
  local window=$!
  pids+=("$window")
  for _ in $(seq 100); do grep -q '^Ready\.' "$work/window.out" && break; sleep 0.1; done
  eval "$before"
  sleep 1  # the window takes the last events in
  "${as_user[@]}" "$program" >/dev/null 2>&1 || true
  wait "$window" || true
  [ -s "$saved" ] || { echo "no picture was saved"; cat "$work/window.out"; exit 1; }
  cp "$saved" "$output"
  echo "Saved $output"
}

# The connect panel: a free port, one folder, an account, and the panel switched on.
make_home panel
mkdir -p "$work/Music"
printf 'la la la\n' >"$work/Music/노래.mp3"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
FTP_PW=secret "$serverd" --port "$port" --folder "Music=$work/Music" --user phone --password-env FTP_PW --no-anonymous \
  --read-only --save >"$work/serverd.out" 2>&1 &
serverd_pid=$!
for _ in $(seq 100); do grep -q '^Listening on' "$work/serverd.out" && break; sleep 0.1; done
kill "$serverd_pid"; wait "$serverd_pid" 2>/dev/null || true
python3 - "$XDG_CONFIG_HOME/KOBIXServer/settings.json" <<'PYTHON'
import json, sys
path = sys.argv[1]
settings = json.load(open(path, encoding="utf-8"))
settings["keys"]["Software"]["keys"]["Brantix"]["keys"]["KOBIXServer"]["values"]["ShowConnectPanel"] = 1
json.dump(settings, open(path, "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PYTHON
login_client="
python3 - $port <<'PYTHON'
import ftplib, sys, time
for _ in range(100):
    try:
        client = ftplib.FTP()
        client.connect('127.0.0.1', int(sys.argv[1]), timeout=10)
        break
    except OSError:
        time.sleep(0.1)
client.login('phone', 'secret')
client.sendcmd('OPTS UTF8 ON')
client.cwd('/Music')
client.retrlines('LIST', lambda line: None)
client.quit()
PYTHON
"
picture "$shots/connect-panel.png" "$login_client"

# Port 21 by a user who may not bind it.
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --)
fi
make_home nobody
"${as_user[@]}" "$serverd" --port 21 --folder "Music=$work/Music" --save >"$work/serverd.out" 2>&1 || true
grep -q 'Permission denied' "$work/serverd.out" ||
  { echo "port 21 was not refused (this user may bind it):"; cat "$work/serverd.out"; exit 1; }
picture "$shots/port21-notice.png" ":"
