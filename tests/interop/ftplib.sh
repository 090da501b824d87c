#!/usr/bin/env bash
# Python's ftplib with its defaults against a fresh kobix-serverd: abort() during a download, then
# the same session goes on; a folder of Korean names and a name that is no UTF-8 on disk (CP949)
# listed and every file fetched by its listed name; "." at the root listed with MLSD and NLST.
# Usage: ftplib.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: ftplib.sh PATH-TO-KOBIX-SERVERD}
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

mkdir -p "$WORK/srv/names"
head -c 50000000 /dev/urandom >"$WORK/srv/big.bin"
head -c 4096 /dev/urandom >"$WORK/srv/small.bin"
echo "utf-8 name" >"$WORK/srv/names/한글.txt"
echo "cp949 name" >"$WORK/srv/names/$(printf '\xb0\xa1\xb3\xaa').txt"  # 가나 in CP949

start_serverd ftplib-secret --quiet

python3 "$(dirname "$0")/ftplib_jobs.py" "$PORT" ftplib-secret "$WORK/srv"
FAILED=$?
kill -0 "$SERVER_PID" 2>/dev/null || { echo "FAIL kobix-serverd has gone"; FAILED=1; }
exit $FAILED
