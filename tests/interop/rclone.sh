#!/usr/bin/env bash
# rclone with its default settings against a fresh kobix-serverd: lsf -R, copy down and up of Korean
# file and folder names, sync, check, mkdir, rmdir of an empty folder and of a full one (refused,
# nothing lost), moveto; then its default copy against the server's default user limit (a refusal
# rclone retries), and the same copies over explicit FTPS with the server's certificate verified.
# Usage: rclone.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: rclone.sh PATH-TO-KOBIX-SERVERD}
for tool in rclone openssl; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 1; }
done

. "$(dirname "$0")/lib/serverd.sh"
. "$(dirname "$0")/lib/checks.sh"

# On the server: a tree of Korean names (nested, an empty file, a file of several send blocks).
TREE="$WORK/srv/자료"
mkdir -p "$TREE/사진 모음/여름" "$TREE/docs"
echo "첫 번째" >"$TREE/가나다.txt"
: >"$TREE/docs/빈 파일.txt"
head -c 1500000 /dev/urandom >"$TREE/사진 모음/바다.jpg"
echo "plain" >"$TREE/docs/plain.txt"
head -c 777 /dev/urandom >"$TREE/사진 모음/여름/odd size.bin"
# On the client: a tree to upload, and a flat folder of many small files, which rclone copies four
# at a time (its --transfers) while it lists with eight more connections (its --checkers).
LOCAL="$WORK/local/올릴 것"
mkdir -p "$LOCAL/하위 폴더/더 깊은 곳" "$WORK/local/many" "$WORK/down"
for i in 1 2 3 4 5 6 7 8; do echo "파일 $i" >"$LOCAL/하위 폴더/문서 $i.txt"; done
head -c 2000000 /dev/urandom >"$LOCAL/큰 파일.bin"
echo "깊은 곳" >"$LOCAL/하위 폴더/더 깊은 곳/끝.txt"
for i in $(seq 1 100); do echo "file $i" >"$WORK/local/many/f$i.txt"; done

# rclone's remote is made on the fly (":ftp:") from its environment variables; an empty
# configuration file keeps the user's own remotes and settings out.
: >"$WORK/rclone.conf"
export RCLONE_CONFIG="$WORK/rclone.conf" RCLONE_FTP_HOST=127.0.0.1 RCLONE_FTP_USER=tester
RCLONE_FTP_PASS=$(rclone obscure rclone-secret)
export RCLONE_FTP_PASS
run_rclone() {  # rclone arguments; its output goes to $WORK/rclone.out, shown when a check fails
  HOME="$WORK" timeout 60 rclone "$@" >"$WORK/rclone.out" 2>&1
}
show_rclone() { sed 's/^/     /' "$WORK/rclone.out" | tail -15; }

# rclone's defaults open up to twelve connections at once (four transfers and eight checkers), and
# it keeps the ones it has open while it dials more: against three slots it retries the refused
# dials for seconds and may give up on a folder. The jobs of everyday use therefore get sixteen
# slots; the server's own default of three is met by a job of its own below.
start_serverd rclone-secret --max-users 16
export RCLONE_FTP_PORT=$PORT

# ---- lsf -R: every entry, folders with a trailing slash ----
expected=$(cd "$TREE" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
if run_rclone lsf -R ":ftp:A/자료" && [ "$(sort "$WORK/rclone.out")" = "$expected" ]; then
  ok "lsf -R"
else
  fail "lsf -R"; show_rclone
fi

# ---- copy down and up ----
if run_rclone copy ":ftp:A/자료" "$WORK/down/자료" && same_tree "$TREE" "$WORK/down/자료"; then
  ok "copy down of Korean names"
else
  fail "copy down of Korean names"; show_rclone
fi
if run_rclone copy "$LOCAL" ":ftp:A/올린 것" && same_tree "$LOCAL" "$WORK/srv/올린 것"; then
  ok "copy up of Korean names"
else
  fail "copy up of Korean names"; show_rclone
fi

# ---- sync: a new file, a changed one, a deleted file and a deleted folder reach the server ----
echo "새 파일" >"$LOCAL/새 파일.txt"
echo "바뀐 내용, 더 길게" >"$LOCAL/하위 폴더/문서 1.txt"
rm "$LOCAL/하위 폴더/문서 2.txt"
rm -r "$LOCAL/하위 폴더/더 깊은 곳"
if run_rclone sync "$LOCAL" ":ftp:A/올린 것" && same_tree "$LOCAL" "$WORK/srv/올린 것"; then
  ok "sync"
else
  fail "sync"; show_rclone
fi

# ---- check: the same tree passes; a file changed on the server is named ----
if run_rclone check "$LOCAL" ":ftp:A/올린 것"; then ok "check of equal trees"; else fail "check of equal trees"; show_rclone; fi
echo "server side change" >>"$WORK/srv/올린 것/하위 폴더/문서 3.txt"
if ! run_rclone check "$LOCAL" ":ftp:A/올린 것" && grep -q "문서 3.txt" "$WORK/rclone.out"; then
  ok "check names a changed file"
else
  fail "check names a changed file"; show_rclone
fi
cp "$LOCAL/하위 폴더/문서 3.txt" "$WORK/srv/올린 것/하위 폴더/문서 3.txt"

# ---- mkdir and rmdir ----
if run_rclone mkdir ":ftp:A/새 폴더" && [ -d "$WORK/srv/새 폴더" ]; then ok "mkdir"; else fail "mkdir"; show_rclone; fi
if run_rclone rmdir ":ftp:A/새 폴더" && [ ! -e "$WORK/srv/새 폴더" ]; then ok "rmdir of an empty folder"; else fail "rmdir of an empty folder"; show_rclone; fi
# rmdir removes an empty folder only: the server refuses RMD of a full one (550) and keeps it whole.
# rclone reports any 550 to RMD as "directory not found", so the reply is read in the server's log.
if run_rclone rmdir ":ftp:A/올린 것"; then
  fail "rmdir of a full folder is refused (rclone exit status 0)"
elif ! grep -q 'Sent : 550 Directory not empty\.' "$WORK/server.out"; then
  fail "rmdir of a full folder is refused with 550"; show_rclone
else
  ok "rmdir of a full folder is refused"
fi
expect "a full folder stays after rmdir" same_tree "$LOCAL" "$WORK/srv/올린 것"

# ---- moveto: renamed on the server, into a new folder ----
cp "$TREE/가나다.txt" "$WORK/srv/옮길 파일.txt"
if run_rclone moveto ":ftp:A/옮길 파일.txt" ":ftp:A/옮긴 곳/새 이름.txt" && [ ! -e "$WORK/srv/옮길 파일.txt" ] &&
   same_file "$TREE/가나다.txt" "$WORK/srv/옮긴 곳/새 이름.txt"; then
  ok "moveto"
else
  fail "moveto"; show_rclone
fi
wait_sessions_ended
expect_server_alive

# ---- the server's default user limit ----
kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=
start_serverd rclone-secret
export RCLONE_FTP_PORT=$PORT
# Three connections hold the three slots of a first start; the fourth is refused at once with 421,
# the reply clients retry (a 3xx reply is not a refusal, and rclone gives up on it).
exec 5<>"/dev/tcp/127.0.0.1/$PORT" 6<>"/dev/tcp/127.0.0.1/$PORT" 7<>"/dev/tcp/127.0.0.1/$PORT"
for fd in 5 6 7; do read -r -t 10 _ <&$fd; done
exec 8<>"/dev/tcp/127.0.0.1/$PORT"
reply=
read -r -t 10 reply <&8
if [[ $reply == 421\ * ]]; then ok "a fourth connection gets 421"; else fail "a fourth connection gets 421 (got: $reply)"; fi
exec 5>&- 6>&- 7>&- 8>&-
wait_sessions_ended
# rclone copies four files at a time, one connection each, and retries a dial the server refuses
# with 421 (its debug log shows each retry) until a slot is free. A refusal it does not retry fails
# the file for that round, and rclone copies it again in a second round of the whole job: every
# file may then arrive in the end, but the first round's errors are logged.
if run_rclone copy -vv "$WORK/local/many" ":ftp:A/many" && same_tree "$WORK/local/many" "$WORK/srv/many" &&
   ! grep -q ERROR "$WORK/rclone.out"; then
  ok "copy of 100 files within the default user limit ($(grep -c 'low level retry.*421' "$WORK/rclone.out") retries after 421)"
else
  fail "copy of 100 files within the default user limit"; grep -v DEBUG "$WORK/rclone.out" | sed 's/^/     /' | tail -15
fi
wait_sessions_ended
expect_server_alive

# ---- FTPS: explicit TLS, the server's certificate verified against a test authority ----
kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=
PKI="$WORK/pki"
mkdir -p "$PKI"
if ! openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=kobix-test-ca \
       -keyout "$PKI/ca.key" -out "$PKI/ca.pem" 2>"$PKI/openssl.err" ||
   ! openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
       -keyout "$PKI/server.key" 2>>"$PKI/openssl.err" |
     openssl x509 -req -CA "$PKI/ca.pem" -CAkey "$PKI/ca.key" -days 1 \
       -extfile <(echo "subjectAltName=IP:127.0.0.1") -out "$PKI/server.pem" 2>>"$PKI/openssl.err"; then
  cat "$PKI/openssl.err"; echo "FAIL test certificates"; exit 1
fi
start_serverd rclone-secret --max-users 16 --tls require --tls-cert "$PKI/server.pem" --tls-key "$PKI/server.key"
export RCLONE_FTP_PORT=$PORT RCLONE_FTP_EXPLICIT_TLS=true SSL_CERT_FILE="$PKI/ca.pem"
# rclone's control connections share one TLS session cache, so a data connection may resume the
# session of a sibling control connection of the same login; every one of them must be served.
tls_errors() { echo "$(grep -c '\b522 ' "$WORK/rclone.out") replies 522"; }
if run_rclone copy "$WORK/local/many" ":ftp:A/tls/many" && same_tree "$WORK/local/many" "$WORK/srv/tls/many"; then
  ok "FTPS copy up of 100 files"
else
  fail "FTPS copy up of 100 files ($(tls_errors))"; show_rclone
fi
if run_rclone copy ":ftp:A/자료" "$WORK/down/tls" && same_tree "$TREE" "$WORK/down/tls"; then
  ok "FTPS copy down"
else
  fail "FTPS copy down ($(tls_errors))"; show_rclone
fi
expected=$(cd "$WORK/srv/tls" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
if run_rclone lsf -R ":ftp:A/tls" && [ "$(sort "$WORK/rclone.out")" = "$expected" ]; then
  ok "FTPS lsf -R"
else
  fail "FTPS lsf -R ($(tls_errors))"; show_rclone
fi
wait_sessions_ended
expect_server_alive
[ $FAILED = 0 ] || tail -30 "$WORK/server.out"
exit $FAILED
