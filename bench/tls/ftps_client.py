#!/usr/bin/env python3
"""One FTPS transfer (explicit TLS, PROT P) of a big file, timed: RETR into a discarded buffer or
STOR from memory, by Python's ftplib or by curl (--client curl; STOR then sends --file). The data
connection resumes the control connection's TLS session, as both servers measured require.
Prints one line: op MB/s server-CPU-seconds.

Usage: ftps_client.py --port N --user U --password P --op retr|stor --path REMOTE [--mib N]
                      --server-pid PID [--client python|curl --file LOCAL]
"""
import argparse, ftplib, os, ssl, subprocess, time


class SessionReusingFTP_TLS(ftplib.FTP_TLS):
    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size


def tree_cpu_seconds(pid):
    """CPU of the process, its reaped children and its live descendants (forking servers)."""
    tick = os.sysconf("SC_CLK_TCK")
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                stats[int(entry)] = (int(fields[1]), sum(int(x) for x in fields[11:15]))
            except (OSError, IndexError):
                pass
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        if p in stats:
            total += stats[p][1]
            todo += [c for c, (ppid, _) in stats.items() if ppid == p]
    return total / tick


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--user", required=True)
    a.add_argument("--password", required=True)
    a.add_argument("--op", choices=["retr", "stor"], required=True)
    a.add_argument("--path", required=True)
    a.add_argument("--mib", type=int, default=1024)
    a.add_argument("--server-pid", type=int, required=True)
    a.add_argument("--client", choices=["python", "curl"], default="python")
    a.add_argument("--file", help="the local file curl uploads")
    o = a.parse_args()
    if o.client == "curl":
        url = f"ftp://127.0.0.1:{o.port}{o.path}"
        command = ["curl", "--silent", "--show-error", "--ssl-reqd", "-k", "--user", f"{o.user}:{o.password}", "--max-time", "300"]
        if o.op == "retr":
            command += ["-o", "/dev/null", url]
        else:
            command += ["-T", o.file, "-Q", "-DELE " + o.path, url]
        cpu0 = tree_cpu_seconds(o.server_pid)
        start = time.perf_counter()
        subprocess.run(command, check=True)
        elapsed = time.perf_counter() - start
        cpu = tree_cpu_seconds(o.server_pid) - cpu0
        print(f"{o.op} {(o.mib << 20) / elapsed / 1e6:.0f} {cpu:.2f}")
        return
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = SessionReusingFTP_TLS(context=context, timeout=120)
    ftp.connect("127.0.0.1", o.port)
    ftp.login(o.user, o.password)
    ftp.prot_p()
    ftp.voidcmd("TYPE I")
    size = o.mib << 20
    buffer = bytearray(1 << 20)
    view = memoryview(buffer)
    cpu0 = tree_cpu_seconds(o.server_pid)
    start = time.perf_counter()
    if o.op == "retr":
        conn = ftp.transfercmd("RETR " + o.path)
        got = 0
        while True:
            n = conn.recv_into(view)
            if not n:
                break
            got += n
        conn.unwrap()
        conn.close()
        ftp.voidresp()
        assert got == size, f"received {got} of {size}"
    else:
        data = os.urandom(1 << 20)
        conn = ftp.transfercmd("STOR " + o.path)
        for _ in range(o.mib):
            conn.sendall(data)
        conn.unwrap()
        conn.close()
        ftp.voidresp()
    elapsed = time.perf_counter() - start
    cpu = tree_cpu_seconds(o.server_pid) - cpu0
    if o.op == "stor":
        ftp.delete(o.path)
    ftp.quit()
    print(f"{o.op} {size / elapsed / 1e6:.0f} {cpu:.2f}")


if __name__ == "__main__":
    main()
