#!/usr/bin/env python3
"""Load: many concurrent logged-in sessions on one kobix-serverd, then all of them list a folder and
download a file of their own at once. Loopback only. Reports failed commands, the daemon's peak
memory (RSS and PSS), threads and descriptors, and whether it is back to its idle threads and
descriptors once every client has left. Exits 1 on any failure.

    bench/load/sessions.py --serverd build/bin/kobix-serverd [--sessions 500] [--file-size 65536]
"""

import argparse
import asyncio
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time


def proc_counts(pid):
    threads = len(os.listdir(f"/proc/{pid}/task"))
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return threads, fds


def proc_memory_kib(pid):
    """RSS and PSS of the process in KiB."""
    rss = pss = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Rss:"):
                rss = int(line.split()[1])
            elif line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


class Peak:
    """Samples the daemon's threads and memory until stopped, keeping the highest values."""

    def __init__(self, pid):
        self.pid = pid
        self.threads = self.fds = self.rss = self.pss = 0

    def sample(self):
        threads, fds = proc_counts(self.pid)
        rss, pss = proc_memory_kib(self.pid)
        self.threads = max(self.threads, threads)
        self.fds = max(self.fds, fds)
        self.rss = max(self.rss, rss)
        self.pss = max(self.pss, pss)

    async def run(self, stop):
        while not stop.is_set():
            self.sample()
            try:
                await asyncio.wait_for(stop.wait(), 0.05)
            except asyncio.TimeoutError:
                pass


class Session:
    def __init__(self, index, failures):
        self.index = index
        self.failures = failures
        self.reader = self.writer = None

    def fail(self, what):
        self.failures.append(f"session {self.index}: {what}")

    async def reply(self):
        line = (await asyncio.wait_for(self.reader.readline(), 60)).decode("latin-1").rstrip("\r\n")
        if len(line) < 3:
            raise RuntimeError(f"bad reply line {line!r}")
        if len(line) > 3 and line[3] == "-":
            end = line[:3] + " "
            while True:
                more = (await asyncio.wait_for(self.reader.readline(), 60)).decode("latin-1").rstrip("\r\n")
                if more.startswith(end):
                    line = more
                    break
        return int(line[:3]), line

    async def command(self, text, expected):
        self.writer.write(text.encode("latin-1") + b"\r\n")
        await self.writer.drain()
        code, line = await self.reply()
        if code not in expected:
            self.fail(f"{text} -> {line}")
        return code, line

    async def login(self, port):
        self.reader, self.writer = await asyncio.open_connection("127.0.0.1", port)
        code, line = await self.reply()
        if code != 220:
            self.fail(f"greeting {line}")
        await self.command("USER u", {331})
        await self.command("PASS pw", {230})

    async def transfer(self, command):
        code, line = await self.command("EPSV", {229})
        match = re.search(r"\(\|\|\|(\d+)\|\)", line)
        if code != 229 or not match:
            return None
        data_reader, data_writer = await asyncio.open_connection("127.0.0.1", int(match.group(1)))
        code, _ = await self.command(command, {125, 150})
        data = b""
        if code in (125, 150):
            while True:
                chunk = await asyncio.wait_for(data_reader.read(65536), 60)
                if not chunk:
                    break
                data += chunk
            final, line = await self.reply()
            if final != 226:
                self.fail(f"{command} ended with {line}")
        data_writer.close()
        return data

    async def work(self, start, file_size, files):
        await start.wait()
        listing = await self.transfer("LIST /F/files")
        names = listing.count(b".bin\r\n") if listing is not None else files
        if names != files:
            self.fail(f"listing names {names} files, not {files}")
        content = await self.transfer(f"RETR /F/files/f{self.index:04}.bin")
        if content is not None and content != file_bytes(self.index, file_size):
            self.fail(f"download of {len(content)} bytes differs")

    async def quit(self):
        await self.command("QUIT", {221})
        self.writer.close()


def file_bytes(index, size):
    seed = f"{index:04}".encode()
    return (seed * (size // len(seed) + 1))[:size]


async def run(args, pid, port):
    failures = []
    sessions = [Session(i, failures) for i in range(args.sessions)]
    idle = proc_counts(pid)

    connecting = asyncio.Semaphore(16)  # the listen queue is short; log in a few at a time

    async def log_in(session):
        async with connecting:
            await session.login(port)

    began = time.monotonic()
    await asyncio.gather(*(log_in(s) for s in sessions))
    logged_in_after = time.monotonic() - began
    held = Peak(pid)
    held.sample()

    peak = Peak(pid)
    stop = asyncio.Event()
    sampler = asyncio.ensure_future(peak.run(stop))
    start = asyncio.Event()
    workers = [asyncio.ensure_future(s.work(start, args.file_size, args.sessions)) for s in sessions]
    began = time.monotonic()
    start.set()
    results = await asyncio.gather(*workers, return_exceptions=True)
    worked_after = time.monotonic() - began
    stop.set()
    await sampler
    for index, result in enumerate(results):
        if isinstance(result, BaseException):
            failures.append(f"session {index}: {result!r}")

    await asyncio.gather(*(s.quit() for s in sessions), return_exceptions=True)
    after = idle
    for _ in range(200):
        after = proc_counts(pid)
        if after == idle:
            break
        await asyncio.sleep(0.05)

    print(f"sessions: {args.sessions} logged in at once (in {logged_in_after:.1f} s)")
    print(f"  held: {held.threads} threads, {held.fds} descriptors, RSS {held.rss / 1024:.1f} MiB, PSS {held.pss / 1024:.1f} MiB")
    print(f"  all listing {args.sessions} names and downloading {args.file_size} bytes at once ({worked_after:.1f} s)")
    print(f"  peak: {peak.threads} threads, {peak.fds} descriptors, RSS {peak.rss / 1024:.1f} MiB, PSS {peak.pss / 1024:.1f} MiB")
    print(f"  idle before: {idle[0]} threads, {idle[1]} descriptors; after: {after[0]} threads, {after[1]} descriptors")
    print(f"  failed commands: {len(failures)}")
    for failure in failures[:20]:
        print("   ", failure)
    if after != idle:
        failures.append("threads or descriptors left after every client left")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--serverd", required=True)
    parser.add_argument("--sessions", type=int, default=500)
    parser.add_argument("--file-size", type=int, default=65536)
    args = parser.parse_args()

    # Two descriptors a session on each side, and some to spare.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = min(hard, max(soft, args.sessions * 6 + 256))
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    if wanted < args.sessions * 4 + 64:
        sys.exit(f"descriptor limit {hard} is too low for {args.sessions} sessions")

    with tempfile.TemporaryDirectory(prefix="kobix-load-") as root:
        os.makedirs(f"{root}/files")
        for i in range(args.sessions):
            with open(f"{root}/files/f{i:04}.bin", "wb") as out:
                out.write(file_bytes(i, args.file_size))
        env = dict(os.environ, PW="pw")
        daemon = subprocess.Popen(
            [args.serverd, "--port", "0", "--max-users", "0", "--folder", f"F={root}", "--user", "u",
             "--password-env", "PW", "--quiet"], stdout=subprocess.PIPE, env=env)
        try:
            first = daemon.stdout.readline().decode()
            match = re.match(r"Listening on 0\.0\.0\.0:(\d+)", first)
            if not match:
                sys.exit(f"kobix-serverd did not start: {first!r}")
            threading.Thread(target=lambda: daemon.stdout.read(), daemon=True).start()
            time.sleep(0.2)  # past its start-up lines
            failures = asyncio.run(run(args, daemon.pid, int(match.group(1))))
        finally:
            daemon.send_signal(signal.SIGTERM)
            try:
                daemon.wait(30)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        if daemon.returncode != 0:
            failures.append(f"kobix-serverd exited with {daemon.returncode}")
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
