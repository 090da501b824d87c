#!/usr/bin/env python3
"""Two attacks on a personal FTP server, each run against kobix-serverd without and with its limits.

squat: three connections that sit without logging in fill a server of three users; does the owner,
       from another address, still get in, and how long does it wait?
guess: many parallel connections send wrong passwords against --max-users 0; how many passwords
       does the server check per second?

The limits are those of the issue: --idle-timeout 300 --login-timeout 30 --max-per-address 2
--ban-after 10 --ban-minutes 10. Everything runs on loopback (the owner connects from 127.0.0.2).
Each kobix-serverd is started here with a settings folder of its own and stopped by its pid.

    bench/attack/limits.py --serverd build/bin/kobix-serverd [--connections 1500] [--seconds 20]
"""

import argparse
import asyncio
import os
import re
import resource
import signal
import subprocess
import tempfile
import time

LIMITS = ["--idle-timeout", "300", "--login-timeout", "30", "--max-per-address", "2", "--ban-after", "10", "--ban-minutes", "10"]
BAN_ONLY = ["--ban-after", "10", "--ban-minutes", "10"]


class Daemon:
    def __init__(self, serverd, arguments):
        self.folder = tempfile.TemporaryDirectory(prefix="kobix-attack-")
        served = os.path.join(self.folder.name, "served")
        os.mkdir(served)
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder.name, "config"), PW="right password")
        command = [serverd, "--port", "0", "--quiet", "--user", "owner", "--password-env", "PW", "--folder", "A=" + served] + arguments
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"Listening on 0\.0\.0\.0:(\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError("kobix-serverd did not start: " + line)
        self.port = int(match.group(1))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.folder.cleanup()


async def reply(reader):
    line = await reader.readline()
    if not line:
        raise ConnectionError("closed")
    text = line.decode("latin-1").rstrip("\r\n")
    while len(text) >= 4 and text[3] == "-":  # a multi-line reply ends with "code "
        more = (await reader.readline()).decode("latin-1").rstrip("\r\n")
        if not more:
            raise ConnectionError("closed")
        if more[:3] == text[:3] and more[3:4] == " ":
            return more
    return text


async def command(reader, writer, line):
    writer.write((line + "\r\n").encode("latin-1"))
    await writer.drain()
    return await reply(reader)


async def owner_logs_in(port, deadline):
    """Tries to log in as the owner from 127.0.0.2 once a second until it works or the deadline."""
    start = time.monotonic()
    last = ""
    while time.monotonic() < deadline:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=("127.0.0.2", 0))
            try:
                last = await asyncio.wait_for(reply(reader), 10)
                if last.startswith("220"):
                    await command(reader, writer, "USER owner")
                    last = await command(reader, writer, "PASS right password")
                    if last.startswith("230"):
                        return time.monotonic() - start, last
            finally:
                writer.close()
        except (OSError, ConnectionError, asyncio.TimeoutError) as error:
            last = str(error)
        await asyncio.sleep(1)
    return None, last


async def squat(serverd, arguments, wait_seconds):
    daemon = Daemon(serverd, ["--max-users", "3"] + arguments)
    squatters = []
    try:
        answers = []
        for _ in range(3):
            reader, writer = await asyncio.open_connection("127.0.0.1", daemon.port)
            answers.append(await asyncio.wait_for(reply(reader), 10))
            squatters.append(writer)
        waited, last = await owner_logs_in(daemon.port, time.monotonic() + wait_seconds)
        return answers, waited, last
    finally:
        for writer in squatters:
            writer.close()
        daemon.stop()


async def guesser(port, deadline, counts):
    while time.monotonic() < deadline:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            counts["connect failures"] += 1
            await asyncio.sleep(0.05)
            continue
        try:
            greeting = await asyncio.wait_for(reply(reader), max(deadline - time.monotonic(), 0.1))
            if not greeting.startswith("220"):
                counts["refused at connect"] += 1
                await asyncio.sleep(0.05)
                continue
            await command(reader, writer, "USER owner")
            while time.monotonic() < deadline:
                answer = await asyncio.wait_for(command(reader, writer, "PASS guess%d" % counts["sent"]), max(deadline - time.monotonic(), 0.1))
                counts["sent"] += 1
                if answer.startswith("530"):
                    counts["checked"] += 1
                else:
                    break
        except (OSError, ConnectionError, asyncio.TimeoutError):
            pass
        finally:
            writer.close()


async def guess(serverd, arguments, connections, seconds):
    daemon = Daemon(serverd, ["--max-users", "0"] + arguments)
    try:
        counts = {"checked": 0, "sent": 0, "refused at connect": 0, "connect failures": 0}
        start = time.monotonic()
        deadline = start + seconds
        await asyncio.gather(*(guesser(daemon.port, deadline, counts) for _ in range(connections)))
        return counts, time.monotonic() - start
    finally:
        daemon.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--serverd", required=True)
    parser.add_argument("--connections", type=int, default=1500)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--squat-wait", type=float, default=45, help="how long the owner keeps trying")
    options = parser.parse_args()
    wanted = options.connections * 2 + 200
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(max(soft, wanted), hard), hard))

    print("squat: 3 idle connections from 127.0.0.1, --max-users 3; the owner from 127.0.0.2")
    for name, arguments in (("without limits", []), ("all limits", LIMITS)):
        answers, waited, last = asyncio.run(squat(options.serverd, arguments, options.squat_wait))
        outcome = "owner logged in after %.1f s" % waited if waited is not None else "owner locked out for %.0f s (last: %s)" % (options.squat_wait, last)
        print("  %-15s squatters got %s; %s" % (name, ", ".join(a[:3] for a in answers), outcome))

    print("guess: %d parallel connections from 127.0.0.1 against --max-users 0, %.0f s each" % (options.connections, options.seconds))
    for name, arguments in (("without limits", []), ("ban only", BAN_ONLY), ("all limits", LIMITS)):
        counts, elapsed = asyncio.run(guess(options.serverd, arguments, options.connections, options.seconds))
        print("  %-15s %7.1f passwords checked per second (%d in %.1f s; %d refused at connect, %d connects failed)" %
              (name, counts["checked"] / elapsed, counts["checked"], elapsed, counts["refused at connect"], counts["connect failures"]))


if __name__ == "__main__":
    main()
