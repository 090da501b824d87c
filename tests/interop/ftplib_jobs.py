"""Python ftplib jobs against a running kobix-serverd, with ftplib's defaults (UTF-8, no OPTS UTF8).

Usage: ftplib_jobs.py PORT PASSWORD SERVED-FOLDER
The served folder is /A. Prints "ok   ..." or "FAIL ..." per job; the exit status is 1 on any failure.
"""

import ftplib
import hashlib
import io
import os
import sys

PORT, PASSWORD, SERVED = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode()
FAILED = False


def report(name, ok, detail=""):
    global FAILED
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + detail))
    FAILED = FAILED or not ok


def session():
    ftp = ftplib.FTP(timeout=30)
    ftp.connect("127.0.0.1", PORT)
    ftp.login("tester", PASSWORD)
    return ftp


def retrieve(ftp, path):
    data = io.BytesIO()
    ftp.retrbinary("RETR " + path, data.write)
    return data.getvalue()


def served(name):
    with open(os.path.join(SERVED, name.encode()), "rb") as f:
        return f.read()


class Enough(Exception):
    pass


def abort_during_retr():
    """abort() as Python programs call it: a retrbinary callback that has seen enough raises, which
    closes the data connection, and the handler calls abort(), which sends ABOR as urgent data.
    The session then answers NOOP and hands out a whole file."""
    ftp = session()
    received = 0

    def take(chunk):
        nonlocal received
        received += len(chunk)
        if received >= 1000000:
            raise Enough()

    try:
        try:
            ftp.retrbinary("RETR /A/big.bin", take)
        except Enough:
            answer = ftp.abort()  # one reply: ftplib accepts 225, 226 or 426 here
        # Whatever else the abort brings comes before the reply to NOOP.
        ftp.putcmd("NOOP")
        replies = [ftp.getline()]
        while not replies[-1].startswith("200 "):
            replies.append(ftp.getline())
        whole = retrieve(ftp, "/A/small.bin") == served("small.bin")
        report("ftplib abort() during RETR", received < len(served("big.bin")) and whole,
               "abort answered %r, then %r, %d bytes received" % (answer, replies, received))
        print("     abort() -> %r; then %s" % (answer, " | ".join(replies)))
    finally:
        ftp.close()


def names_in_utf8():
    """Korean names and a name that is no UTF-8 on disk: listed, then each fetched by its listed name."""
    contents = {"한글.txt": b"utf-8 name\n", "°¡³ª.txt": b"cp949 name\n"}  # the CP949 bytes, one character each
    ftp = session()
    try:
        names = ftp.nlst("/A/names")
        report("ftplib NLST of Korean and CP949 names", sorted(names) == sorted(contents), repr(names))
        fetched = {name: retrieve(ftp, "/A/names/" + name) for name in contents}
        report("ftplib RETR by the listed names", fetched == contents, repr(fetched))
        facts = [name for name, _ in ftp.mlsd("/A/names") if name not in (".", "..")]
        report("ftplib MLSD of the same folder", sorted(facts) == sorted(contents), repr(facts))
    finally:
        ftp.close()


def root_as_dot():
    """At the root, "." names the root: ftp.mlsd(".") and ftp.nlst(".") send it as it is."""
    ftp = session()
    try:
        facts = sorted(name for name, _ in ftp.mlsd())
        report("ftplib MLSD . at the root", sorted(name for name, _ in ftp.mlsd(".")) == facts == ["A"], repr(facts))
        report("ftplib NLST . at the root", ftp.nlst(".") == ftp.nlst() == ["A"], repr(ftp.nlst(".")))
    except ftplib.Error as error:
        report("ftplib listings of . at the root", False, str(error))
    finally:
        ftp.close()


abort_during_retr()
names_in_utf8()
root_as_dot()
sys.exit(1 if FAILED else 0)
