#!/usr/bin/env python3
"""kobix-serverd started with fewer and fewer file descriptors never hangs: each start either
listens or ends with an error. Somewhere on the way the announcement (--announce) cannot even
begin, and the server says so on the thread that is starting it, while the start-up lines are not
out yet; that line must neither block the start nor come before them.

Uses prlimit (util-linux); exits 77 (skipped) without it.

Usage: start_short_of_descriptors.py KOBIX_SERVERD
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
ANNOUNCE_FAILED = "DNS-SD: the server cannot be announced ("


def run(limit, folder, environment):
    """Starts the daemon with LIMIT descriptors; returns its stdout lines: when it listens, the
    start-up lines and what follows them within a moment (then it is stopped), else all of them."""
    daemon = subprocess.Popen(["prlimit", f"--nofile={limit}:{limit}", "--", serverd, "--port", "0", "--anonymous",
                               "--announce", f"--folder=A={folder}"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    try:
        lines, buffer = [], b""
        deadline = time.monotonic() + WAIT
        started = False
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([daemon.stdout], [], [], left)[0]:
                if started:
                    return lines
                raise AssertionError(f"with {limit} descriptors the start neither listened nor ended: {lines}")
            chunk = os.read(daemon.stdout.fileno(), 4096)
            if not chunk:
                daemon.wait(timeout=WAIT)
                return lines + ([buffer.decode()] if buffer else [])
            buffer += chunk
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                lines.append(line.decode("utf-8", "replace"))
                if lines[-1].startswith("Clients may"):  # the last start-up line
                    started = True
                    deadline = time.monotonic() + 1
    finally:
        if daemon.poll() is None:
            daemon.terminate()
            try:
                daemon.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()


def main():
    if not shutil.which("prlimit"):
        print("skipped: prlimit is not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        # No system bus: the announcer, once it runs, only finds that out on its own thread.
        environment = dict(os.environ, XDG_CONFIG_HOME=f"{folder}/config", XDG_DOCUMENTS_DIR=f"{folder}/documents",
                           DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={folder}/no-bus")
        failed_announcements = 0
        for limit in range(3, 33):
            lines = run(limit, folder, environment)
            if any(line.startswith(ANNOUNCE_FAILED) for line in lines):
                failed_announcements += 1
                listening = [i for i, line in enumerate(lines) if line.startswith("Listening on")]
                if listening:  # the start-up lines come first
                    assert listening[0] == 0, lines
            if lines and lines[0].startswith("Listening on") and not any(l.startswith(ANNOUNCE_FAILED) for l in lines):
                break  # enough descriptors for everything from here on
        assert failed_announcements > 0, "no start met an announcement that could not begin"
    print(f"no start hung; {failed_announcements} met an announcement that could not begin")


main()
