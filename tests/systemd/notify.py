#!/usr/bin/env python3
"""kobix-serverd speaks systemd's notification protocol (a unit of Type=notify) on the socket the
test listens on as $NOTIFY_SOCKET, as systemd does where it is not PID 1 here:

- READY=1 once the port accepts connections, with a status line naming the port and 0 sessions;
- STATUS= follows the number of sessions (a connection refused for the user limit is none), at
  most a few lines a second however fast clients come and go, the last line with the final count;
- RELOADING=1 (with MONOTONIC_USEC, the time the reload began) then READY=1 around a SIGHUP,
  READY=1 only once the settings have been read again;
- STOPPING=1 on SIGTERM, and exit status 0.

Without $NOTIFY_SOCKET, or with one nobody listens on, it prints exactly what it prints with one.

Usage: notify.py KOBIX_SERVERD
"""

import re
import signal
import socket
import sys
import time

from notify_listener import Daemon, NotifyListener, greeting

serverd = sys.argv[1]
MIN_INTERVAL = 0.25  # the daemon's least time between two status lines


def sessions_of(message):
    match = re.fullmatch(r"Listening on port \d+; (\d+) sessions?", message.get("STATUS", ""))
    if not match:
        raise AssertionError(f"status line: {message!r}")
    return int(match.group(1))


def expect_sessions(listener, count):
    message = listener.expect("STATUS")
    if sessions_of(message) != count:
        raise AssertionError(f"expected {count} sessions: {message!r}")


def ready_and_sessions():
    listener = NotifyListener()
    daemon = Daemon(serverd, ["--max-users=0"], notify_socket=listener.path)
    try:
        ready = listener.expect("READY")
        # The port accepts connections as soon as READY=1 arrives.
        port = daemon.port(timeout=0)
        connection, reply = greeting(port)
        assert reply.startswith("220 "), reply
        assert ready == {"READY": "1", "STATUS": f"Listening on port {port}; 0 sessions"}, ready
        expect_sessions(listener, 1)
        second, _ = greeting(port)
        expect_sessions(listener, 2)
        connection.close()
        second.close()
        # Two ends within one interval may come as one line.
        message = listener.expect("STATUS")
        if sessions_of(message) == 1:
            expect_sessions(listener, 0)
        else:
            assert sessions_of(message) == 0, message

        # Sessions that come every 25 ms for a second, then all end: the status follows them, one
        # line per interval at most, and the last line has the final count.
        started = time.monotonic()
        burst = []
        for _ in range(40):
            burst.append(greeting(port)[0])
            time.sleep(0.025)
        for connection in burst:
            connection.close()
        lines = []
        while True:
            message = listener.next(timeout=1.0)
            if message is None:
                break
            lines.append(message)
        elapsed = time.monotonic() - started - 1.0  # without the final wait for a line that never came
        assert all("STATUS" in line for line in lines), lines
        counts = [sessions_of(line) for line in lines]
        assert len(counts) >= 3 and max(counts) > 0 and counts[-1] == 0, counts
        allowed = int(elapsed / MIN_INTERVAL) + 2
        assert len(lines) <= allowed, f"{len(lines)} status lines in {elapsed:.2f} s: {counts}"
        print(f"40 sessions in {elapsed:.2f} s: {len(lines)} status lines, counts {counts}")

        # A reload: RELOADING=1 with the monotonic time it began, then READY=1 once it is done.
        before = time.monotonic_ns() // 1000
        daemon.process.send_signal(signal.SIGHUP)
        reloading = listener.expect("RELOADING")
        after = time.monotonic_ns() // 1000
        assert before <= int(reloading["MONOTONIC_USEC"]) <= after, (before, reloading, after)
        reloaded = listener.expect("READY")
        assert "Settings read again from" in daemon.output(), "READY=1 before the settings were read again"
        assert reloaded == ready, reloaded

        assert daemon.stop(signal.SIGTERM) == 0
        assert listener.expect("STOPPING") == {"STOPPING": "1"}
        print("messages seen:")
        for message in listener.seen:
            if "RELOADING" in message:
                message = re.sub(r"MONOTONIC_USEC=\d+", "MONOTONIC_USEC=<now>", message)
            print("  " + message.replace("\n", "\\n"))
    finally:
        daemon.kill()
        listener.close()


def refused_is_no_session():
    listener = NotifyListener()
    daemon = Daemon(serverd, ["--max-users=1"], notify_socket=listener.path)
    try:
        listener.expect("READY")
        port = daemon.port()
        first, _ = greeting(port)
        expect_sessions(listener, 1)
        refused, reply = greeting(port)
        assert reply.startswith("421 "), reply
        refused.close()
        late = listener.next(timeout=3 * MIN_INTERVAL)
        assert late is None, f"a refused connection changed the status: {late!r}"
        first.close()
        expect_sessions(listener, 0)
        assert daemon.stop(signal.SIGTERM) == 0
        listener.expect("STOPPING")
    finally:
        daemon.kill()
        listener.close()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def one_session_output(notify_socket):
    """What the daemon prints for a start, one session that quits, and a stop; client ports as P."""
    daemon = Daemon(serverd, [], notify_socket=notify_socket, port=free_port())
    try:
        port = daemon.port()
        connection, _ = greeting(port)
        connection.sendall(b"QUIT\r\n")
        assert connection.recv(4096).startswith(b"221 ")
        connection.close()
        deadline = time.monotonic() + 10
        while "Disconnected." not in daemon.output() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert daemon.stop(signal.SIGTERM) == 0
        output = daemon.output().replace(daemon.served, "SERVED").replace(f":{port}", ":PORT")
        output = re.sub(r"made the password \S+ ", "made the password PASSWORD ", output)
        return re.sub(r"127\.0\.0\.1:\d+ ", "127.0.0.1:P ", output)
    finally:
        daemon.kill()


def nothing_changes_without_a_manager():
    listener = NotifyListener()
    try:
        with_manager = one_session_output(listener.path)
        assert listener.next(timeout=1) is not None
    finally:
        listener.close()
    without = one_session_output(None)
    nobody_listens = one_session_output("/nonexistent/kobix-notify")
    assert "Disconnected." in without, without
    assert without == with_manager, f"without a manager:\n{without}\nwith one:\n{with_manager}"
    assert without == nobody_listens, f"with a socket nobody listens on:\n{nobody_listens}"


ready_and_sessions()
refused_is_no_session()
nothing_changes_without_a_manager()
print("notify protocol OK")
