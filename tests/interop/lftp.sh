#!/usr/bin/env bash
# lftp, with its default settings, mirrors a small tree from a fresh kobix-serverd and back up to it
# (both copies compared with the original by diff -r), lists it with cls and find, mirrors it with
# --delete into a complete copy (nothing may go), cancels a running download, after which the
# same session answers the next command, and renames with mv.
# Usage: lftp.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: lftp.sh PATH-TO-KOBIX-SERVERD}
command -v lftp >/dev/null || { echo "lftp is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

# The tree: nested folders, an empty file, a file of several send blocks, names with blanks and a
# Korean name.
TREE="$WORK/srv/tree"
mkdir -p "$TREE/docs/deep/deeper" "$TREE/empty-folder" "$WORK/srv/up" "$WORK/down"
head -c 1500000 /dev/urandom >"$TREE/big.bin"
: >"$TREE/empty.txt"
printf 'first line\r\nsecond line\n' >"$TREE/docs/notes.txt"
head -c 777 /dev/urandom >"$TREE/docs/deep/deeper/odd size.bin"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo "file $i" >"$TREE/docs/deep/f$i.txt"; done
echo "한글 이름" >"$TREE/docs/공유 문서.txt"
head -c 30000000 /dev/urandom >"$WORK/srv/slow.bin"  # taken at 1 MB/s, so it still runs when cancelled

start_serverd lftp-secret --quiet

FAILED=0
# lftp with its default settings: folders are read with MLSD, aborts go out as urgent data.
run_lftp() {  # lftp commands after the settings
  HOME="$WORK" timeout 120 lftp -u tester,lftp-secret -p "$PORT" 127.0.0.1 -e "
    set net:max-retries 1
    set net:timeout 10
    set cmd:fail-exit yes
    $1
    quit"
}

if run_lftp "mirror /A/tree $WORK/down/tree"; then
  if diff -r "$TREE" "$WORK/down/tree"; then echo "ok   mirror down"; else echo "FAIL mirror down (trees differ)"; FAILED=1; fi
else
  echo "FAIL mirror down (lftp exit status $?)"; FAILED=1
fi

if run_lftp "mirror -R $WORK/down/tree /A/up/tree"; then
  if diff -r "$TREE" "$WORK/srv/up/tree"; then echo "ok   mirror up"; else echo "FAIL mirror up (trees differ)"; FAILED=1; fi
else
  echo "FAIL mirror up (lftp exit status $?)"; FAILED=1
fi

# Once more with MODE Z: every listing and file travels deflated (lftp falls back to plain
# transfers if the server refuses the mode).
if run_lftp "set ftp:use-mode-z on; mirror /A/tree $WORK/down/tree-z"; then
  if diff -r "$TREE" "$WORK/down/tree-z"; then echo "ok   mirror down in MODE Z"; else echo "FAIL mirror down in MODE Z (trees differ)"; FAILED=1; fi
else
  echo "FAIL mirror down in MODE Z (lftp exit status $?)"; FAILED=1
fi

# Names alone and the whole tree, as lftp reads them from the MLSD listings.
expected_names=$(cd "$TREE" && for entry in *; do [ -d "$entry" ] && echo "$entry/" || echo "$entry"; done | sort)
if names=$(run_lftp "cls -1 /A/tree/" | sed 's#^/A/tree/##' | sort) && [ "$names" = "$expected_names" ]; then
  echo "ok   cls"
else
  echo "FAIL cls"; echo "expected:"; echo "$expected_names"; echo "got:"; echo "$names"; FAILED=1
fi
expected_paths=$(cd "$TREE" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
if paths=$(run_lftp "find /A/tree/" | sed 's#^/A/tree/##' | grep -vx -e '' -e '/' | sort) && [ "$paths" = "$expected_paths" ]; then
  echo "ok   find"
else
  echo "FAIL find"; echo "expected:"; echo "$expected_paths"; echo "got:"; echo "$paths"; FAILED=1
fi

# mirror --delete into a copy that already holds every file of the server: nothing to fetch and
# nothing to delete (a listing read as empty would delete the whole copy).
if run_lftp "mirror --delete /A/tree $WORK/down/tree"; then
  if diff -r "$TREE" "$WORK/down/tree"; then echo "ok   mirror --delete keeps a complete copy"; else echo "FAIL mirror --delete (trees differ)"; FAILED=1; fi
else
  echo "FAIL mirror --delete (lftp exit status $?)"; FAILED=1
fi

# A download cancelled while it runs: lftp sends ABOR as urgent data and goes on with the next
# command on the same session. Had the server missed the ABOR, lftp would wait out its time-out
# and log in again.
wait_sessions_ended
if HOME="$WORK" timeout 120 lftp -u tester,lftp-secret -p "$PORT" 127.0.0.1 -e "
    debug -o $WORK/cancel.log -t 5
    set net:max-retries 1
    set net:timeout 10
    set net:limit-rate 1000000
    get /A/slow.bin -o $WORK/down/slow.bin &
    !bash $(dirname "$0")/lib/wait_for.sh $WORK/down/slow.bin
    kill all
    cls -1 /A/tree/docs/deep/deeper
    quit" >"$WORK/cancel.out" 2>&1 &&
   grep -q '/odd size.bin$' "$WORK/cancel.out" && grep -q -- '---> ABOR' "$WORK/cancel.log" &&
   [ "$(grep -c -- '---> USER' "$WORK/cancel.log")" = 1 ] && ! grep -qi 'timeout' "$WORK/cancel.log"; then
  echo "ok   cancelled download, then a listing on the same session"
else
  echo "FAIL cancelled download, then a listing"; cat "$WORK/cancel.out"; tail -30 "$WORK/cancel.log"; FAILED=1
fi

# mv onto a folder that holds files is refused and both stay; mv of a file onto a file replaces it.
mkdir -p "$WORK/srv/mv/full" "$WORK/srv/mv/src"
echo precious >"$WORK/srv/mv/full/precious.txt"
echo moved >"$WORK/srv/mv/src/s.txt"
echo new >"$WORK/srv/mv/new.txt"
echo old >"$WORK/srv/mv/old.txt"
if ! run_lftp "mv /A/mv/src /A/mv/full" >"$WORK/mv.out" 2>&1 && grep -q 'Directory not empty' "$WORK/mv.out" &&
   [ "$(cat "$WORK/srv/mv/full/precious.txt")" = precious ] && [ "$(cat "$WORK/srv/mv/src/s.txt")" = moved ] &&
   run_lftp "mv /A/mv/new.txt /A/mv/old.txt" && [ "$(cat "$WORK/srv/mv/old.txt")" = new ] &&
   [ ! -e "$WORK/srv/mv/new.txt" ]; then
  echo "ok   mv onto a full folder refused, onto a file replaces"
else
  echo "FAIL mv onto a full folder or a file"; cat "$WORK/mv.out"; ls -R "$WORK/srv/mv"; FAILED=1
fi

kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
exit $FAILED
