#!/usr/bin/env bash
# FTPS with the real clients against a fresh kobix-serverd that requires TLS (explicit, RFC 4217,
# with its self-signed certificate made on first start): curl (listing, download, upload), lftp
# (mirror down and up), Python's ftplib.FTP_TLS (PROT P, retrbinary and storbinary), and plain
# clients, which are refused and move nothing. Then once more with --tls-allow-fresh-data-sessions,
# under which stock ftplib.FTP_TLS works as it is. Usage: ftps.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: ftps.sh PATH-TO-KOBIX-SERVERD}
for tool in curl lftp python3 openssl; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 1; }
done

. "$(dirname "$0")/lib/serverd.sh"

TREE="$WORK/srv/tree"
mkdir -p "$TREE/docs/deep" "$WORK/local" "$WORK/down" "$WORK/srv/up"
head -c 3000000 /dev/urandom >"$TREE/big.bin"
: >"$TREE/empty.txt"
printf 'first line\r\nsecond line\n' >"$TREE/docs/notes.txt"
head -c 777 /dev/urandom >"$TREE/docs/deep/odd size.bin"
head -c 2000000 /dev/urandom >"$WORK/local/upload.bin"

start_serverd ftps-secret --tls require

FAILED=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; FAILED=1; }
same() { [ -f "$2" ] && cmp -s "$1" "$2"; }

# The fingerprint the server prints is the one of the certificate it keeps beside its settings.
CERT="$XDG_CONFIG_HOME/KOBIXServer/tls-certificate.pem"
PRINTED=$(sed -n 's/.*certificate SHA-256 fingerprint \([0-9A-F:]*\).*/\1/p' "$WORK/server.out")
ACTUAL=$(openssl x509 -in "$CERT" -noout -fingerprint -sha256 2>/dev/null | sed 's/.*=//')
if [ -n "$PRINTED" ] && [ "$PRINTED" = "$ACTUAL" ]; then ok "fingerprint printed"; else fail "fingerprint printed ($PRINTED / $ACTUAL)"; fi
if [ "$(stat -c %a "$XDG_CONFIG_HOME/KOBIXServer/tls-key.pem")" = 600 ]; then ok "key kept private"; else fail "key kept private"; fi

# ---- curl ----
URL="ftp://127.0.0.1:$PORT/A"
CURL=(curl --silent --show-error --max-time 60 --user tester:ftps-secret)
if "${CURL[@]}" --ssl-reqd -k "$URL/tree/" >"$WORK/list.txt" && grep -q 'big.bin' "$WORK/list.txt"; then
  ok "curl listing"; else fail "curl listing"; fi
"${CURL[@]}" --ssl-reqd -k "$URL/tree/big.bin" -o "$WORK/down/curl.bin"
if same "$TREE/big.bin" "$WORK/down/curl.bin"; then ok "curl download"; else fail "curl download"; fi
"${CURL[@]}" --ssl-reqd -k -T "$WORK/local/upload.bin" "$URL/up/curl.bin"
if same "$WORK/local/upload.bin" "$WORK/srv/up/curl.bin"; then ok "curl upload"; else fail "curl upload"; fi
wait_sessions_ended

# ---- lftp ----
run_lftp() {
  HOME="$WORK" timeout 120 lftp -u tester,ftps-secret -p "$PORT" 127.0.0.1 -e "
    set ftp:ssl-force true
    set ssl:verify-certificate false
    set net:max-retries 1
    set net:timeout 10
    set cmd:fail-exit yes
    $1
    quit"
}
if run_lftp "mirror /A/tree $WORK/down/tree" && diff -r "$TREE" "$WORK/down/tree"; then ok "lftp mirror down"; else fail "lftp mirror down"; fi
wait_sessions_ended
if run_lftp "mirror -R $WORK/down/tree /A/up/tree" && diff -r "$TREE" "$WORK/srv/up/tree"; then ok "lftp mirror up"; else fail "lftp mirror up"; fi
wait_sessions_ended

# ---- Python ftplib ----
# ftplib's FTP_TLS opens each protected data connection with a new TLS session; this server, like
# vsftpd with require_ssl_reuse, accepts only data connections that resume the control connection's
# session (so nobody else can present one). The client below passes that session on, which is the
# one thing it adds to FTP_TLS; stock FTP_TLS gets the 522 that says why, and nothing is stored.
if PORT=$PORT WORK=$WORK timeout 120 python3 - <<'PYTHON'
import ftplib, io, os, ssl, sys

class SessionReusingFTP_TLS(ftplib.FTP_TLS):
    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size

port, work = int(os.environ["PORT"]), os.environ["WORK"]
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE  # the server's certificate is self-signed

with SessionReusingFTP_TLS(context=context, timeout=30) as ftp:
    ftp.connect("127.0.0.1", port)
    ftp.login("tester", "ftps-secret")
    ftp.prot_p()
    data = io.BytesIO()
    ftp.retrbinary("RETR /A/tree/big.bin", data.write)
    assert data.getvalue() == open(work + "/srv/tree/big.bin", "rb").read(), "download differs"
    upload = open(work + "/local/upload.bin", "rb").read()
    ftp.storbinary("STOR /A/up/python.bin", io.BytesIO(upload))
    assert open(work + "/srv/up/python.bin", "rb").read() == upload, "upload differs"
    assert "big.bin" in ftp.nlst("/A/tree"), "listing"

with ftplib.FTP_TLS(context=context, timeout=30) as ftp:
    ftp.connect("127.0.0.1", port)
    ftp.login("tester", "ftps-secret")
    ftp.prot_p()
    try:
        ftp.retrbinary("RETR /A/tree/big.bin", lambda _: None)
        sys.exit("a data connection with a new TLS session was accepted")
    except ftplib.error_perm as e:
        assert str(e).startswith("522") and "resume" in str(e), str(e)
    try:
        ftp.storbinary("STOR /A/up/stock.bin", io.BytesIO(b"refused"))
        sys.exit("an upload on a new TLS session was accepted")
    except ftplib.error_perm as e:
        assert str(e).startswith("522"), str(e)
    assert not os.path.exists(work + "/srv/up/stock.bin") or os.path.getsize(work + "/srv/up/stock.bin") == 0
PYTHON
then ok "python ftplib FTP_TLS"; else fail "python ftplib FTP_TLS"; fi
wait_sessions_ended

# ---- plain clients are refused and move nothing ----
if "${CURL[@]}" "$URL/tree/big.bin" -o "$WORK/down/plain.bin" 2>/dev/null; then fail "plain curl download refused"; else
  [ -e "$WORK/down/plain.bin" ] && fail "plain curl download refused (a file arrived)" || ok "plain curl download refused"; fi
if "${CURL[@]}" -T "$WORK/local/upload.bin" "$URL/up/plain.bin" 2>/dev/null; then fail "plain curl upload refused"; else
  [ -e "$WORK/srv/up/plain.bin" ] && fail "plain curl upload refused (a file arrived)" || ok "plain curl upload refused"; fi
if PORT=$PORT timeout 60 python3 - <<'PYTHON'
import ftplib, os
ftp = ftplib.FTP()
ftp.connect("127.0.0.1", int(os.environ["PORT"]), timeout=30)
try:
    ftp.login("tester", "ftps-secret")
    raise SystemExit("plain login accepted")
except ftplib.error_perm as e:
    assert str(e).startswith("530"), str(e)
ftp.close()
PYTHON
then ok "plain python login refused"; else fail "plain python login refused"; fi

kill -0 "$SERVER_PID" 2>/dev/null || fail "kobix-serverd has gone"

# ---- stock ftplib with fresh data sessions allowed ----
kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=
start_serverd ftps-secret --tls require --tls-allow-fresh-data-sessions
if PORT=$PORT WORK=$WORK timeout 120 python3 - <<'PYTHON'
import ftplib, io, os, ssl

port, work = int(os.environ["PORT"]), os.environ["WORK"]
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE

with ftplib.FTP_TLS(context=context, timeout=30) as ftp:
    ftp.connect("127.0.0.1", port)
    ftp.login("tester", "ftps-secret")
    ftp.prot_p()
    data = io.BytesIO()
    ftp.retrbinary("RETR /A/tree/big.bin", data.write)
    assert data.getvalue() == open(work + "/srv/tree/big.bin", "rb").read(), "download differs"
    upload = open(work + "/local/upload.bin", "rb").read()
    ftp.storbinary("STOR /A/up/stock.bin", io.BytesIO(upload))
    assert open(work + "/srv/up/stock.bin", "rb").read() == upload, "upload differs"
    assert "big.bin" in ftp.nlst("/A/tree"), "listing"
PYTHON
then ok "stock python ftplib FTP_TLS with fresh data sessions allowed"; else fail "stock python ftplib FTP_TLS with fresh data sessions allowed"; fi
wait_sessions_ended
kill -0 "$SERVER_PID" 2>/dev/null || fail "kobix-serverd has gone"
exit $FAILED
