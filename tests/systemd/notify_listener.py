"""What a service manager sees of kobix-serverd: a datagram socket that a test gives the daemon as
$NOTIFY_SOCKET, as systemd does for a unit of Type=notify, and the daemon started with it."""

import os
import re
import socket
import subprocess
import tempfile
import time


class NotifyListener:
    """Listens on a fresh socket path; next() returns the next message as a dict of its fields."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "notify")
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)
        self.seen = []  # every message, in order, as received

    def next(self, timeout=10.0):
        self.socket.settimeout(timeout)
        try:
            data = self.socket.recv(4096).decode()
        except socket.timeout:
            return None
        self.seen.append(data)
        return dict(line.split("=", 1) for line in data.split("\n") if line)

    def expect(self, field, timeout=10.0, skip_status=False):
        """The next message, which must carry the field; fails otherwise. With skip_status, status
        lines alone (sessions coming and going) are passed over first."""
        message = self.next(timeout)
        while skip_status and message is not None and set(message) == {"STATUS"}:
            message = self.next(timeout)
        if message is None or field not in message:
            raise AssertionError(f"expected a message with {field}, got {message!r} (seen: {self.seen})")
        return message

    def close(self):
        self.socket.close()
        self.folder.cleanup()


class Daemon:
    """kobix-serverd with its own settings folder, serving one anonymous folder; stdout is kept."""

    def __init__(self, serverd, arguments, notify_socket=None, scratch=None, preexec_fn=None, port=0):
        self.scratch = scratch or tempfile.TemporaryDirectory()
        base = self.scratch.name
        served = os.path.join(base, "served")
        os.makedirs(served, exist_ok=True)
        env = {key: value for key, value in os.environ.items() if key != "NOTIFY_SOCKET"}
        env.update(XDG_CONFIG_HOME=os.path.join(base, "config"), XDG_DOCUMENTS_DIR=os.path.join(base, "documents"))
        if notify_socket is not None:
            env["NOTIFY_SOCKET"] = notify_socket
        self.out_path = os.path.join(base, "out")
        self.out = open(self.out_path, "w")
        command = [serverd, f"--port={port}", "--anonymous", f"--folder=Share={served}", *arguments]
        self.process = subprocess.Popen(command, env=env, stdout=self.out, stderr=subprocess.PIPE, text=True,
                                        preexec_fn=preexec_fn)
        self.served = served

    def output(self):
        with open(self.out_path) as text:
            return text.read()

    def port(self, timeout=10.0):
        """The port of the first "Listening on" line, once it is printed."""
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(r"^Listening on 0\.0\.0\.0:(\d+)$", self.output(), re.M)
            if match:
                return int(match.group(1))
            if self.process.poll() is not None:
                raise AssertionError(f"kobix-serverd ended with {self.process.returncode}: {self.process.stderr.read()}")
            if time.monotonic() >= deadline:
                raise AssertionError("no listening line")
            time.sleep(0.05)

    def stop(self, signal_number, timeout=20.0):
        """Sends the signal and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal_number)
        try:
            return self.process.wait(timeout)
        finally:
            self.out.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


def greeting(port):
    """Connects to the port and returns the connection with the first reply read."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    reply = connection.recv(4096).decode()
    return connection, reply
