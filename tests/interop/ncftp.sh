#!/usr/bin/env bash
# NcFTP's command-line tools with their default settings against a fresh kobix-serverd: ncftpget -R
# fetches a tree of Korean names, ncftpput -R sends one (both compared by diff -r), and ncftpls
# lists a folder in its short and long forms. Usage: ncftp.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: ncftp.sh PATH-TO-KOBIX-SERVERD}
for tool in ncftpget ncftpput ncftpls; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 1; }
done

. "$(dirname "$0")/lib/serverd.sh"
. "$(dirname "$0")/lib/checks.sh"

TREE="$WORK/srv/자료"
mkdir -p "$TREE/사진 모음/여름" "$TREE/docs" "$WORK/down" "$WORK/srv/up"
echo "첫 번째" >"$TREE/가나다.txt"
head -c 1500000 /dev/urandom >"$TREE/사진 모음/바다.jpg"
head -c 777 /dev/urandom >"$TREE/사진 모음/여름/odd size.bin"
echo "plain" >"$TREE/docs/plain.txt"
: >"$TREE/docs/빈 파일.txt"
LOCAL="$WORK/local/보낼 것"
mkdir -p "$LOCAL/하위 폴더/더 깊은 곳"
head -c 2000000 /dev/urandom >"$LOCAL/큰 파일.bin"
for i in 1 2 3; do echo "문서 $i" >"$LOCAL/하위 폴더/문서 $i.txt"; done
echo "깊은 곳" >"$LOCAL/하위 폴더/더 깊은 곳/끝.txt"

start_serverd ncftp-secret

# NcFTP keeps its preferences and history under $HOME/.ncftp: here in the temporary folder.
LOGIN=(-u tester -p ncftp-secret -P "$PORT")
run() {  # a tool and its arguments; the output goes to $WORK/ncftp.out
  HOME="$WORK" timeout 60 "$@" >"$WORK/ncftp.out" 2>&1
}
show() { sed 's/^/     /' "$WORK/ncftp.out" | tail -15; }

# ncftpget -R first asks for the folder as one archive (RETR 자료.tar, refused as not found), then
# walks it.
if run ncftpget "${LOGIN[@]}" -R 127.0.0.1 "$WORK/down" "/A/자료" && same_tree "$TREE" "$WORK/down/자료"; then
  ok "ncftpget -R"
else
  fail "ncftpget -R"; show
fi
if run ncftpput "${LOGIN[@]}" -R 127.0.0.1 /A/up "$LOCAL" && same_tree "$LOCAL" "$WORK/srv/up/보낼 것"; then
  ok "ncftpput -R"
else
  fail "ncftpput -R"; show
fi

# ncftpls asks for names only (NLST -CF; a server may mark folders with a slash) and prints them one
# to a line when its output is no terminal; -l gives the server's long listing.
if run ncftpls "${LOGIN[@]}" "ftp://127.0.0.1/A/자료/" &&
   [ "$(sed 's#/$##' "$WORK/ncftp.out" | sort)" = "$(cd "$TREE" && ls -1 | sort)" ]; then
  ok "ncftpls"
else
  fail "ncftpls"; show
fi
missing=
if run ncftpls "${LOGIN[@]}" -l "ftp://127.0.0.1/A/자료/사진 모음/"; then
  grep -q "^-.* 1500000 .* 바다.jpg$" "$WORK/ncftp.out" || missing="$missing [바다.jpg]"
  grep -q "^d.* 여름$" "$WORK/ncftp.out" || missing="$missing [여름]"
else
  missing="(exit status $?)"
fi
if [ -z "$missing" ]; then ok "ncftpls -l"; else fail "ncftpls -l: missing $missing"; show; fi

wait_sessions_ended
expect_server_alive
[ $FAILED = 0 ] || tail -40 "$WORK/server.out"
exit $FAILED
