#!/usr/bin/env bash
# wget -r with its defaults fetches a folder of Korean names (and plain ones, nested) from a fresh
# kobix-serverd; every file must arrive (diff -r). Usage: wget.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: wget.sh PATH-TO-KOBIX-SERVERD}
command -v wget >/dev/null || { echo "wget is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

TREE="$WORK/srv/자료"
mkdir -p "$TREE/사진 모음" "$TREE/docs" "$WORK/down"
echo "첫 번째" >"$TREE/가나다.txt"
head -c 300000 /dev/urandom >"$TREE/사진 모음/바다.jpg"
echo "plain" >"$TREE/docs/plain.txt"
echo "섞인 이름" >"$TREE/docs/mixed 이름.txt"

start_serverd wget-secret --quiet

FAILED=0
# wget reads the Unix listings (LIST) and asks for each file by the name listed.
if (cd "$WORK/down" && timeout 120 wget -q -r -nH --cut-dirs=1 --user tester --password wget-secret \
      "ftp://127.0.0.1:$PORT/A/%EC%9E%90%EB%A3%8C/"); then
  rm -f "$WORK/down/자료/.listing" "$WORK/down/자료"/*/.listing
  if diff -r "$TREE" "$WORK/down/자료"; then echo "ok   wget -r of Korean names"; else echo "FAIL wget -r (trees differ)"; FAILED=1; fi
else
  echo "FAIL wget -r (exit status $?)"; FAILED=1
fi

kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
exit $FAILED
