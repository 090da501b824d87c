#!/usr/bin/env bash
# tnftp (the NetBSD ftp client, Debian's ftp) with its default settings in a short everyday session
# against a fresh kobix-serverd: ls, get and put of Korean names, read from standard input as a
# script would give them. Usage: tnftp.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: tnftp.sh PATH-TO-KOBIX-SERVERD}
command -v tnftp >/dev/null || { echo "tnftp is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"
. "$(dirname "$0")/lib/checks.sh"

mkdir -p "$WORK/srv/문서/하위" "$WORK/local" "$WORK/down"
echo "한글 이름" >"$WORK/srv/문서/가나다.txt"
head -c 1500000 /dev/urandom >"$WORK/srv/문서/큰 파일.bin"
head -c 2000000 /dev/urandom >"$WORK/local/올릴 파일.bin"

start_serverd tnftp-secret

# -n: no automatic login from $HOME/.netrc (HOME points into the temporary folder all the same); the
# session logs in with "user".
(cd "$WORK/local" && HOME="$WORK" timeout 60 tnftp -n -v 127.0.0.1 "$PORT" >"$WORK/tnftp.out" 2>&1 <<EOF
user tester tnftp-secret
cd A/문서
ls
get 가나다.txt "$WORK/down/가나다.txt"
get "큰 파일.bin" "$WORK/down/큰 파일.bin"
put "올릴 파일.bin" "올린 파일.bin"
bye
EOF
)
STATUS=$?
expect "session ends normally (exit status $STATUS)" [ $STATUS = 0 ]
missing=
for name in 가나다.txt "큰 파일.bin" 하위; do grep -q " $name\$" "$WORK/tnftp.out" || missing="$missing [$name]"; done
if [ -z "$missing" ]; then ok "ls"; else fail "ls: missing$missing"; fi
expect "get" same_file "$WORK/srv/문서/가나다.txt" "$WORK/down/가나다.txt"
expect "get of a name with a blank" same_file "$WORK/srv/문서/큰 파일.bin" "$WORK/down/큰 파일.bin"
expect "put" same_file "$WORK/local/올릴 파일.bin" "$WORK/srv/문서/올린 파일.bin"
[ $FAILED = 0 ] || cat "$WORK/tnftp.out"

wait_sessions_ended
expect_server_alive
exit $FAILED
