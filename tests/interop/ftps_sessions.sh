#!/usr/bin/env bash
# Clients that keep one TLS session cache for all their connections (rclone does) let a data
# connection resume the session of a sibling control connection. Python's ftplib plays such a
# client here: two FTP_TLS control connections of the same account share one TLS context, and the
# data connections of the second resume the first one's session. kobix-serverd takes them (same
# account, same address), and still refuses with 522 a data connection of another account that
# presents that session; with --tls-strict-data-sessions only a connection's own session will do.
# Usage: ftps_sessions.sh PATH-TO-KOBIX-SERVERD
set -u

SERVERD=${1:?usage: ftps_sessions.sh PATH-TO-KOBIX-SERVERD}
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

. "$(dirname "$0")/lib/serverd.sh"

mkdir -p "$WORK/srv/up"
head -c 2000000 /dev/urandom >"$WORK/srv/big.bin"

FAILED=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; FAILED=1; }

# MODE: "siblings" (the default rule) or "strict". Each TLS version in turn.
run_clients() {
  MODE=$1 PORT=$PORT WORK=$WORK timeout 120 python3 - <<'PYTHON'
import ftplib, io, os, ssl, sys

class SharedSessionFTP_TLS(ftplib.FTP_TLS):
    """FTP_TLS whose protected data connections resume the TLS session it is told to (by default
    its own control connection's), as clients with one session cache for all connections do."""
    resume_from = None

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            source = self.resume_from or self
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=source.sock.session)
        return conn, size

mode, port, work = os.environ["MODE"], int(os.environ["PORT"]), os.environ["WORK"]
big = open(work + "/srv/big.bin", "rb").read()

def session(context, user, password):
    ftp = SharedSessionFTP_TLS(context=context, timeout=30)
    ftp.connect("127.0.0.1", port)
    ftp.login(user, password)
    ftp.prot_p()
    ftp.voidcmd("NOOP")  # with TLS 1.3 the session tickets come after the handshake
    return ftp

def refused(action):
    try:
        action()
    except ftplib.error_perm as e:
        assert str(e).startswith("522"), str(e)
        return True
    return False

for version in (ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_3):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE  # the server's certificate is self-signed
    context.maximum_version = version
    first = session(context, "tester", "sessions-secret")
    second = session(context, "tester", "sessions-secret")
    second.resume_from = first
    data = io.BytesIO()
    if mode == "siblings":
        second.retrbinary("RETR /A/big.bin", data.write)
        assert data.getvalue() == big, "download differs"
        second.storbinary("STOR /A/up/sibling.bin", io.BytesIO(big))
        assert open(work + "/srv/up/sibling.bin", "rb").read() == big, "upload differs"
        assert "big.bin" in second.nlst("/A"), "listing"
    else:
        assert refused(lambda: second.retrbinary("RETR /A/big.bin", data.write)), "strict: a sibling's session was taken"
        second.resume_from = None
        second.retrbinary("RETR /A/big.bin", data.write)
        assert data.getvalue() == big, "strict: download on the own session differs"
    stranger = session(context, "anonymous", "me@example.org")
    stranger.resume_from = first
    assert refused(lambda: stranger.retrbinary("RETR /A/big.bin", lambda _: None)), \
        "another account's data connection resumed the session"
    assert refused(lambda: stranger.storbinary("STOR /A/up/stranger.bin", io.BytesIO(b"refused"))), \
        "another account's upload resumed the session"
    assert not os.path.exists(work + "/srv/up/stranger.bin") or os.path.getsize(work + "/srv/up/stranger.bin") == 0
    for ftp in (first, second, stranger):
        ftp.quit()
    print("   ", version.name, "done")
PYTHON
}

start_serverd sessions-secret --tls explicit --anonymous
if run_clients siblings; then ok "sibling sessions of one login taken, another account's refused"; else fail "sibling sessions"; fi
wait_sessions_ended
kill -0 "$SERVER_PID" 2>/dev/null || fail "kobix-serverd has gone"
kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=

start_serverd sessions-secret --tls explicit --anonymous --tls-strict-data-sessions
if run_clients strict; then ok "--tls-strict-data-sessions takes only a connection's own session"; else fail "strict data sessions"; fi
wait_sessions_ended
kill -0 "$SERVER_PID" 2>/dev/null || fail "kobix-serverd has gone"
[ $FAILED = 0 ] || tail -60 "$WORK/server.out"
exit $FAILED
