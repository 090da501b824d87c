#!/usr/bin/env bash
# GNOME's gio (the GVfs FTP backend, as the Files window uses it) with its default settings against a
# fresh kobix-serverd with the server's defaults: mount with the password on standard input, list,
# info, copy down and up, rename, remove of a file, of an empty folder and of a full folder (refused,
# nothing lost), unmount. Usage: gio.sh PATH-TO-KOBIX-SERVERD
#
# GVfs needs a D-Bus session bus and nothing else, not even a desktop or a user other than root:
# dbus-run-session starts a private bus for the jobs below, the bus starts gvfsd (and the volume
# monitors, which find no disks here and say so) when gio first asks for it, and gvfsd starts its
# FTP backend for the mount. HOME points into the temporary folder, where GVfs keeps its caches.
# When the jobs end, dbus-run-session stops the bus, and every GVfs process exits with it.
set -u

SERVERD=${1:?usage: gio.sh PATH-TO-KOBIX-SERVERD}
for tool in gio gdbus dbus-run-session; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 1; }
done
[ -x /usr/libexec/gvfsd-ftp ] || { echo "gvfs-backends is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"
. "$(dirname "$0")/lib/checks.sh"

G="$WORK/srv/공유"
mkdir -p "$G/빈 폴더" "$G/가득 찬 폴더/안쪽" "$WORK/local" "$WORK/down" "$WORK/home"
echo "한글 이름" >"$G/한글 문서.txt"
head -c 3000000 /dev/urandom >"$G/big.bin"
echo "지울 파일" >"$G/지울 파일.txt"
echo "남아야 함" >"$G/가득 찬 폴더/하나.txt"
echo "안쪽도" >"$G/가득 찬 폴더/안쪽/둘.txt"
cp -r "$G/가득 찬 폴더" "$WORK/full-copy"
head -c 2000000 /dev/urandom >"$WORK/local/올릴 파일.bin"

start_serverd gio-secret

# The jobs, run on the private bus. They report as the other scripts do and end with FAILED as
# their exit status; they leave the process ids of the bus's clients (gvfsd, its FTP backend, the
# volume monitors) in $WORK/gvfs.pids for the check that all of them have gone afterwards.
gio_jobs() {
  . "$LIB/checks.sh"
  local uri="ftp://tester@127.0.0.1:$PORT" dir="ftp://tester@127.0.0.1:$PORT/A/공유"
  # gio asks for the password on its terminal, and without one reads it from standard input.
  if printf 'gio-secret\n' | timeout 30 gio mount "$uri/" >"$WORK/mount.out" 2>&1; then
    ok "mount with the password on standard input"
  else
    fail "mount with the password on standard input"; cat "$WORK/mount.out"; return 1
  fi
  local bus=(--session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus)
  for name in $(gdbus call "${bus[@]}" --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    gdbus call "${bus[@]}" --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
      sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
  done | sort -u >"$WORK/gvfs.pids"

  local names
  names=$(timeout 30 gio list "$dir/" | sort)
  expect "list" [ "$names" = "$(cd "$G" && ls -1 | sort)" ]
  local info
  info=$(timeout 30 gio info "$dir/한글 문서.txt")
  expect "info" grep -q "standard::size: $(stat -c %s "$G/한글 문서.txt")\$" <<<"$info"
  expect "info of a folder" eval 'timeout 30 gio info "$dir/빈 폴더" | grep -q "^type: directory$"'

  timeout 60 gio copy "$dir/big.bin" "$dir/한글 문서.txt" "$WORK/down/"
  expect "copy down" same_file "$G/big.bin" "$WORK/down/big.bin"
  expect "copy down of a Korean name" same_file "$G/한글 문서.txt" "$WORK/down/한글 문서.txt"
  timeout 60 gio copy "$WORK/local/올릴 파일.bin" "$dir/"
  expect "copy up" same_file "$WORK/local/올릴 파일.bin" "$G/올릴 파일.bin"

  timeout 30 gio rename "$dir/올릴 파일.bin" "새 이름.bin" >/dev/null
  expect "rename" eval '[ ! -e "$G/올릴 파일.bin" ] && same_file "$WORK/local/올릴 파일.bin" "$G/새 이름.bin"'

  expect "remove of a file" eval 'timeout 30 gio remove "$dir/지울 파일.txt" && [ ! -e "$G/지울 파일.txt" ]'
  # gio sends DELE and, when that is refused, RMD: an empty folder goes.
  expect "remove of an empty folder" eval 'timeout 30 gio remove "$dir/빈 폴더" && [ ! -e "$G/빈 폴더" ]'
  # A full folder: DELE and RMD are both refused, gio says the folder is not empty, and it stays whole.
  if timeout 30 gio remove "$dir/가득 찬 폴더" 2>"$WORK/remove.err"; then
    fail "remove of a full folder is refused (gio exit status 0)"
  else
    ok "remove of a full folder is refused ($(head -1 "$WORK/remove.err"))"
  fi
  expect "a full folder stays after remove" same_tree "$WORK/full-copy" "$G/가득 찬 폴더"

  expect "unmount" timeout 30 gio mount -u "$uri/"
  return $FAILED
}
export -f gio_jobs
LIB="$(cd "$(dirname "$0")" && pwd)/lib"
export LIB WORK PORT G

HOME="$WORK/home" timeout 180 dbus-run-session -- bash -c gio_jobs 2>"$WORK/session.err"
status=$?
[ $status = 0 ] || { FAILED=1; echo "     (the jobs on the bus ended with status $status)"; tail -20 "$WORK/session.err"; }

# Every GVfs process of the session ends with the bus (a zombie that init has not yet reaped has ended).
left=
for pid in $(cat "$WORK/gvfs.pids" 2>/dev/null); do
  for _ in $(seq 1 100); do
    state=$(sed -n 's/^State:\s*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  if [ -n "$state" ] && [ "$state" != Z ]; then
    left="$left $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline"))"
    kill "$pid" 2>/dev/null
  fi
done
if [ -z "$left" ]; then ok "no GVfs process left"; else fail "GVfs processes left:$left"; fi
wait_sessions_ended
expect_server_alive
[ $FAILED = 0 ] || tail -40 "$WORK/server.out"
exit $FAILED
