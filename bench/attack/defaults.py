#!/usr/bin/env python3
"""How long hostile clients keep the owner out of a personal server started with its defaults
(--max-users 3 and whatever the settings of a first start give), and how long the owner waits.

silent   three connections from 127.0.0.1 that never send a byte
idle     three sessions from 127.0.0.1 that log in and then send nothing
guess    three connections from 127.0.0.1 that send wrong passwords without end (reconnecting
         whenever they are closed)
stalled  three sessions from 127.0.0.1 that each start a download of a 64 MiB file of its own and
         stop reading
stalled1 one such session; the owner wants the same file

The owner connects from 127.0.0.2 every half second and counts as served once it has logged in
(for stalled and stalled1: once it has downloaded the whole file). Each case runs against every
--serverd given, each with a settings folder of its own (a first start), and its extra options.
Every kobix-serverd is stopped by its pid.

    bench/attack/defaults.py --serverd before=/tmp/kobix-serverd-old \\
        --serverd 'after=build/bin/kobix-serverd --login-timeout 5 --idle-timeout 10 --stall-timeout 5' \\
        [--cases silent,idle,guess,stalled,stalled1] [--wait 90]
"""

import argparse
import asyncio
import os
import re
import shlex
import signal
import subprocess
import tempfile
import time

PASSWORD = "owner secret"
BIG = 64 << 20


class Daemon:
    def __init__(self, command):
        self.folder = tempfile.TemporaryDirectory(prefix="kobix-defaults-")
        served = os.path.join(self.folder.name, "served")
        os.mkdir(served)
        for number in (1, 2, 3):
            with open(os.path.join(served, "big%d.bin" % number), "wb") as big:
                big.truncate(BIG)  # sparse: costs no disk
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder.name, "config"),
                           XDG_DOCUMENTS_DIR=os.path.join(self.folder.name, "docs"), PW=PASSWORD)
        arguments = shlex.split(command)
        arguments[1:1] = ["--port", "0", "--max-users", "3", "--user", "owner", "--password-env", "PW",
                          "--folder", "A=" + served, "--quiet"]
        self.output = open(os.path.join(self.folder.name, "server.out"), "w+")
        self.process = subprocess.Popen(arguments, env=environment, stdout=self.output, stderr=subprocess.STDOUT)
        self.port = None
        for _ in range(100):
            with open(self.output.name) as out:
                match = re.search(r"Listening on 0\.0\.0\.0:(\d+)", out.read())
            if match:
                self.port = int(match.group(1))
                break
            time.sleep(0.1)
        if self.port is None:
            self.stop()
            raise RuntimeError("kobix-serverd did not start: " + command)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.folder.cleanup()


async def reply(reader, timeout=10):
    text = ""
    while True:
        line = await asyncio.wait_for(reader.readline(), timeout)
        if not line:
            raise ConnectionError("closed")
        line = line.decode("latin-1").rstrip("\r\n")
        if not text:
            text = line
        if len(line) >= 4 and line[:3] == text[:3] and line[3] == " ":
            return line
        if len(text) >= 4 and text[3] != "-":
            return text


async def command(reader, writer, line, timeout=10):
    writer.write((line + "\r\n").encode("latin-1"))
    await writer.drain()
    return await reply(reader, timeout)


async def log_in(port, source, user="owner", password=PASSWORD):
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
    greeting = await reply(reader)
    if not greeting.startswith("220"):
        writer.close()
        raise ConnectionError(greeting)
    await command(reader, writer, "USER " + user)
    answer = await command(reader, writer, "PASS " + password)
    if not answer.startswith("230"):
        writer.close()
        raise ConnectionError(answer)
    return reader, writer


async def start_download(reader, writer, number=1):
    """PASV and RETR of a big file; returns the data connection's reader and writer."""
    pasv = await command(reader, writer, "PASV")
    numbers = re.search(r"\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", pasv)
    if not numbers:
        raise ConnectionError(pasv)
    data = await asyncio.open_connection("127.0.0.1", int(numbers.group(5)) * 256 + int(numbers.group(6)),
                                         local_addr=(writer.get_extra_info("sockname")[0], 0))
    answer = await command(reader, writer, "RETR /A/big%d.bin" % number)
    if not answer.startswith("150"):
        data[1].close()
        raise ConnectionError(answer)
    return data


async def owner_served(port, wants_file, deadline):
    """Tries every half second from 127.0.0.2; the seconds until served, or None, and the last answer."""
    start = time.monotonic()
    last = ""
    while time.monotonic() < deadline:
        writer = None
        try:
            reader, writer = await log_in(port, "127.0.0.2")
            if not wants_file:
                return time.monotonic() - start, "230"
            data_reader, data_writer = await start_download(reader, writer)
            received = 0
            while chunk := await asyncio.wait_for(data_reader.read(1 << 20), 30):
                received += len(chunk)
            data_writer.close()
            last = await reply(reader, 30)
            if received == BIG and last.startswith("226"):
                return time.monotonic() - start, last
        except (OSError, ConnectionError, asyncio.TimeoutError) as error:
            last = str(error) or type(error).__name__
        finally:
            if writer:
                writer.close()
        await asyncio.sleep(0.5)
    return None, last


async def guesser(port, stop):
    count = 0
    while not stop.is_set():
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            await asyncio.sleep(0.05)
            continue
        try:
            if (await reply(reader)).startswith("220"):
                await command(reader, writer, "USER owner")
                while not stop.is_set():
                    count += 1
                    if not (await command(reader, writer, "PASS guess%d" % count)).startswith("530"):
                        break
            else:
                await asyncio.sleep(0.05)
        except (OSError, ConnectionError, asyncio.TimeoutError):
            pass
        finally:
            writer.close()


async def run_case(case, command_line, wait):
    daemon = Daemon(command_line)
    held = []
    stop = asyncio.Event()
    tasks = []
    try:
        if case == "silent":
            for _ in range(3):
                held.append(await asyncio.open_connection("127.0.0.1", daemon.port))
        elif case == "idle":
            for _ in range(3):
                held.append(await log_in(daemon.port, "127.0.0.1"))
        elif case == "guess":
            tasks = [asyncio.create_task(guesser(daemon.port, stop)) for _ in range(3)]
            await asyncio.sleep(0.2)
        elif case in ("stalled", "stalled1"):
            for number in range(1, 4 if case == "stalled" else 2):
                session = await log_in(daemon.port, "127.0.0.1")
                held.append(session)
                held.append(await start_download(*session, number))  # and never read
        waited, last = await owner_served(daemon.port, case.startswith("stalled"), time.monotonic() + wait)
        return waited, last
    finally:
        stop.set()
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        for _, writer in held:
            writer.close()
        daemon.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--serverd", action="append", required=True, help="NAME=COMMAND (options after the path)")
    parser.add_argument("--cases", default="silent,idle,guess,stalled,stalled1")
    parser.add_argument("--wait", type=float, default=90, help="how long the owner keeps trying")
    options = parser.parse_args()
    for case in options.cases.split(","):
        for entry in options.serverd:
            name, command_line = entry.split("=", 1)
            waited, last = asyncio.run(run_case(case, command_line, options.wait))
            outcome = "served after %.1f s" % waited if waited is not None else \
                "not served within %.0f s (last: %s)" % (options.wait, last)
            print("%-9s %-10s %s" % (case, name, outcome), flush=True)


if __name__ == "__main__":
    main()
