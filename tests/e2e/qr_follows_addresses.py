#!/usr/bin/env python3
"""kobix-serverd --qr follows the machine's addresses: in a network namespace of its own (its only
address 192.0.2.50 on a bridge), it prints the QR code of ftp://192.0.2.50:PORT/; when the address
is replaced by 198.51.100.5, as a Wi-Fi reconnect would, it says so and prints the new address and
its code, and a QR code reader gets each address back from its printed code.

Needs root (for the namespace), unshare, nsenter and ip, and zbarimg; exits 77 (skipped) without
them.

Usage: qr_follows_addresses.py KOBIX_SERVERD
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

serverd = sys.argv[1]
WAIT = 20  # seconds: a hang detector, not a speed limit
BLOCKS = {" ": "  ", "\u2580": "# ", "\u2584": " #", "\u2588": "##"}  # top and bottom module


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def read_qr(lines, folder):
    """What zbarimg reads from the printed lines of a code (two modules a character)."""
    rows = []
    for line in lines:
        pairs = [BLOCKS[c] for c in line]
        rows.append("".join(p[0] for p in pairs))
        rows.append("".join(p[1] for p in pairs))
    scale, width = 4, max(len(r) for r in rows)
    path = os.path.join(folder, "code.pgm")
    with open(path, "w") as picture:
        picture.write(f"P2\n{width * scale} {len(rows) * scale}\n255\n")
        for row in rows:
            line = " ".join("0" if x < len(row) and row[x] == "#" else "255" for x in range(width) for _ in range(scale))
            picture.write((line + "\n") * scale)
    result = subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True)
    return result.stdout.strip()


class Output:
    """The daemon's stdout, read a line at a time within the time allowed."""

    def __init__(self, stream):
        self.stream, self.buffer = stream, b""

    def line(self):
        deadline = time.monotonic() + WAIT
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.stream], [], [], left)[0]:
                raise AssertionError("no line in time")
            chunk = os.read(self.stream.fileno(), 4096)
            if not chunk:
                raise AssertionError("the output ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8")

    def code(self, address):
        """Reads up to the caption of the code of ADDRESS, then the code: a square, as many modules
        high as its lines are wide, two modules a line."""
        while (line := self.line()) != f"QR code of {address}:":
            pass
        lines = [self.line()]
        while len(lines) < (len(lines[0]) + 1) // 2:
            lines.append(self.line())
        assert all(set(line) <= set(BLOCKS) and len(line) == len(lines[0]) for line in lines), lines
        return lines


def main():
    if os.geteuid() != 0:
        skip("a network namespace of its own needs root")
    for tool in ("unshare", "nsenter", "ip", "zbarimg"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, XDG_CONFIG_HOME=f"{folder}/config", XDG_DOCUMENTS_DIR=f"{folder}/documents")
        setup = ("ip link set lo up && ip link add b0 type bridge && ip addr add 192.0.2.50/24 dev b0 && "
                 "ip link set b0 up && exec \"$0\" \"$@\"")
        daemon = subprocess.Popen(["unshare", "--net", "--", "sh", "-c", setup, serverd, "--port", "0", "--anonymous",
                                   "--qr", "--quiet", f"--folder=A={folder}"], stdout=subprocess.PIPE, env=environment)
        try:
            output = Output(daemon.stdout)
            first = output.line()
            assert first.startswith("Listening on 0.0.0.0:"), first
            port = first.rsplit(":", 1)[1]
            before, after = f"ftp://192.0.2.50:{port}/", f"ftp://198.51.100.5:{port}/"
            lines = output.code(before)
            assert output.line().startswith("Log in as")
            assert read_qr(lines, folder) == before, "the first code does not read as " + before
            while not output.line().startswith("Clients may"):  # the end of the start-up lines
                pass

            # The address changes under the running server (the daemon is the process that entered
            # the namespace: unshare and sh replaced themselves with it).
            subprocess.run(["nsenter", "-t", str(daemon.pid), "-n", "sh", "-c",
                            "ip addr del 192.0.2.50/24 dev b0 && ip addr add 198.51.100.5/24 dev b0"], check=True)
            assert output.line() == "The addresses of this machine changed."
            assert output.line() == f"Connect to {after}"
            lines = output.code(after)
            assert read_qr(lines, folder) == after, "the new code does not read as " + after
        finally:
            daemon.terminate()
            daemon.wait(timeout=WAIT)
    print("the code followed the address")


main()
