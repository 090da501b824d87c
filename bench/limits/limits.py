#!/usr/bin/env python3
"""Limits of one client against kobix-serverd on loopback: what a hostile or absent client costs the
others. Measures, and asserts nothing:

  flood    a 10 GiB download (a sparse file) while the client streams 16 KB lines on the control
           connection: the daemon's idle and peak RSS
  pasv     --max-users 3: three clients send PASV + LIST and close without connecting; the time
           until a fourth client is greeted with 220
  vanish   --max-users 1: a logged-in client process is killed with SIGKILL; the time until the next
           client is greeted with 220
  emfile   the daemon limited to 64 descriptors, 100 clients connect: its processor time over the
           next 3 s (the listener finds accept failing with EMFILE), then whether a client is greeted
           once the others have left

    bench/limits/limits.py --serverd build/bin/kobix-serverd [--only flood,pasv,vanish,emfile]
"""

import argparse
import os
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "limits-secret"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Server:
    def __init__(self, serverd, folder, *options, descriptors=None):
        env = dict(os.environ, LIMITS_PW=PASSWORD, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DOCUMENTS_DIR=os.path.join(folder, "docs"))
        # The output goes to a file: a pipe nobody reads would block the daemon once full.
        self.output = open(os.path.join(folder, "server.out"), "w+")
        self.proc = subprocess.Popen([serverd, "--port", "0", "--folder", f"A={folder}/srv", "--read-only",
                                      "--user", "u", "--password-env", "LIMITS_PW", "--quiet", *options],
                                     stdout=self.output, stderr=subprocess.STDOUT, env=env, text=True,
                                     preexec_fn=None if descriptors is None else
                                     lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors)))
        for _ in range(100):
            with open(self.output.name) as output:
                line = output.readline()
            if line.endswith("\n"):
                break
            time.sleep(0.1)
        self.port = int(line.strip().rsplit(":", 1)[1])

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.output.close()


class Control:
    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""

    def reply(self):
        while True:
            end = self.buffer.find(b"\r\n")
            if end >= 0:
                line, self.buffer = self.buffer[:end], self.buffer[end + 2:]
                if len(line) >= 4 and line[3:4] == b" ":
                    return line.decode("latin-1")
                continue
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk

    def command(self, line):
        self.sock.sendall(line.encode() + b"\r\n")
        return self.reply()

    def login(self):
        greeting = self.reply()
        if not greeting.startswith("220"):
            raise ConnectionError(greeting)
        self.command("USER u")
        return self.command("PASS " + PASSWORD)

    def pasv_port(self):
        text = self.command("PASV")
        numbers = text[text.index("(") + 1:text.index(")")].split(",")
        return int(numbers[4]) * 256 + int(numbers[5])


def flood(serverd, folder):
    size = 10 * 1024 ** 3
    with open(os.path.join(folder, "srv", "huge.bin"), "wb") as out:
        out.truncate(size)
    server = Server(serverd, folder)
    try:
        time.sleep(0.3)
        idle = rss_kib(server.proc.pid)
        control = Control(server.port, timeout=600)
        control.login()
        port = control.pasv_port()
        data = socket.create_connection(("127.0.0.1", port))
        control.sock.sendall(b"RETR /A/huge.bin\r\n")
        peak = [idle]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], rss_kib(server.proc.pid))
                time.sleep(0.05)

        def send_lines():
            block = b"NOOP " + b"x" * 16000 + b"\r\n"  # near the longest line the server takes
            control.sock.settimeout(0.5)
            sent = 0
            while not done.is_set() and sent < 4 * 1024 ** 3:
                try:
                    sent += control.sock.send(block)
                except socket.timeout:
                    pass  # the server reads no further line: TCP holds the client back
                except OSError:
                    return
            lines_sent[0] = sent // len(block)

        lines_sent = [0]
        sampler = threading.Thread(target=sample)
        sender = threading.Thread(target=send_lines)
        sampler.start()
        sender.start()
        start = time.monotonic()
        received = 0
        while True:
            chunk = data.recv(1 << 20)
            if not chunk:
                break
            received += len(chunk)
        seconds = time.monotonic() - start
        done.set()
        sender.join()
        sampler.join()
        data.close()
        control.sock.close()
        print(f"flood: {received / 1024 ** 3:.2f} GiB in {seconds:.1f} s while sending 16 KB lines; "
              f"daemon RSS idle {idle / 1024:.1f} MiB, peak {peak[0] / 1024:.1f} MiB "
              f"(+{(peak[0] - idle) / 1024:.1f} MiB)")
    finally:
        server.stop()
        os.unlink(os.path.join(folder, "srv", "huge.bin"))


def greeted_after(port, limit_seconds):
    """Seconds until a new connection is greeted with 220 (tries every 50 ms), or None."""
    start = time.monotonic()
    while time.monotonic() - start < limit_seconds:
        try:
            control = Control(port, timeout=5)
            greeting = control.reply()
            control.sock.close()
            if greeting.startswith("220"):
                return time.monotonic() - start
        except OSError:
            pass
        time.sleep(0.05)
    return None


def pasv(serverd, folder):
    server = Server(serverd, folder, "--max-users", "3")
    try:
        for _ in range(3):
            control = Control(server.port)
            control.login()
            control.pasv_port()
            control.sock.sendall(b"LIST /A\r\n")
            control.reply()  # 150
            control.sock.close()
        seconds = greeted_after(server.port, 90)
        shown = "not within 90 s" if seconds is None else f"{seconds:.2f} s"
        print(f"pasv: three PASV + LIST + close clients under --max-users 3; a fourth is greeted after {shown}")
    finally:
        server.stop()


def vanish(serverd, folder):
    server = Server(serverd, folder, "--max-users", "1")
    try:
        child = subprocess.Popen([sys.executable, "-c", f"""
import socket, sys, time
s = socket.create_connection(("127.0.0.1", {server.port}))
s.recv(1000); s.sendall(b"USER u\\r\\n"); s.recv(1000); s.sendall(b"PASS {PASSWORD}\\r\\n"); s.recv(1000)
print("in", flush=True)
time.sleep(600)
"""], stdout=subprocess.PIPE, text=True)
        child.stdout.readline()
        child.send_signal(signal.SIGKILL)
        child.wait()
        seconds = greeted_after(server.port, 300)
        shown = "not within 300 s" if seconds is None else f"{seconds:.2f} s"
        print(f"vanish: a logged-in client killed with SIGKILL under --max-users 1; the next is greeted after {shown}")
    finally:
        server.stop()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def emfile(serverd, folder):
    server = Server(serverd, folder, "--max-users", "0", descriptors=64)
    try:
        clients = []
        for _ in range(100):
            try:
                clients.append(socket.create_connection(("127.0.0.1", server.port), timeout=5))
            except OSError:
                break
        time.sleep(0.5)
        before = cpu_seconds(server.proc.pid)
        time.sleep(3)
        used = cpu_seconds(server.proc.pid) - before
        for client in clients:
            client.close()
        seconds = greeted_after(server.port, 30)
        shown = "not within 30 s" if seconds is None else f"{seconds:.2f} s"
        print(f"emfile: {len(clients)} clients against 64 descriptors: the daemon used {used:.2f} s of processor "
              f"time in 3 s; once they left a new client was greeted after {shown}")
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--serverd", required=True)
    parser.add_argument("--only", default="flood,pasv,vanish,emfile")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "srv"))
        for name in args.only.split(","):
            {"flood": flood, "pasv": pasv, "vanish": vanish, "emfile": emfile}[name](os.path.abspath(args.serverd), folder)


if __name__ == "__main__":
    main()
