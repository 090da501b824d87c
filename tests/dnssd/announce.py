#!/usr/bin/env python3
"""kobix-serverd --announce makes the server known on the local network through Avahi (DNS-SD), as
a file manager finds it (here with avahi-browse -rpt _ftp._tcp); without it nothing connects to
Avahi.

Each part runs in namespaces of its own (network, mount and host name, made with unshare): its own
D-Bus system bus, its own avahi-daemon on the loopback interface with /run a folder of its own (for
the daemon's pid file), and the host name kobix-test.

first_and_second:
- off (the default): the start-up lines alone, exactly, and no connection of the server on the bus;
- no bus: one line says so, and the server serves;
- no Avahi daemon yet: one line; once one starts, the service is announced as
  "KOBIX Server on kobix-test" with the port listened on and the TXT record "path=/" "u=alice";
- a second server finds the name taken and is announced as "... #2", TXT "path=/" (anonymous).
changes:
- settings read again (SIGHUP) change the TXT record in place: another user, then anonymous;
- a stopped server is withdrawn.
host_name:
- a new host name (a long Korean one) gives a new name, cut to 63 bytes between characters.
outages:
- avahi-daemon killed: one line, a client is served, and the service is back with the daemon;
  the same with the bus itself killed;
- an Avahi that refuses the service (publishing of user services off): one line, a client is
  served; the next Avahi daemon, which takes it, announces it.

Every line a server prints about the announcement is checked, in order, and none other may come.

Usage: announce.py KOBIX_SERVERD first_and_second|changes|host_name|outages (parts that can run
side by side, each with a bus and a daemon of its own). Skipped (77) where dbus-daemon,
avahi-daemon or avahi-utils are not installed.
"""

import ctypes
import ftplib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

INSIDE = "KOBIX_DNSSD_NAMESPACES"
HOST_NAME = "kobix-test"
TIMEOUT = 15.0  # a hang detector, not a speed limit
# Without these the part is skipped; unshare, mount and ip are needed all the same.
TOOLS = ("dbus-daemon", "dbus-send", "avahi-daemon", "avahi-browse", "avahi-set-host-name")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

AVAHI_CONFIG = """[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[publish]
publish-hinfo=no
publish-workstation=no
disable-user-service-publishing={refuse}
[rlimits]
"""


def enter_namespaces():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"SKIP: {', '.join(missing)} not installed (scripts/setup.sh test installs avahi-daemon, avahi-utils, dbus)")
        sys.exit(77)
    command = ["unshare", "--mount", "--net", "--uts", "--fork"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    os.execvpe(command[0], [*command, sys.executable, os.path.abspath(__file__), *sys.argv[1:]],
               {**os.environ, INSIDE: "1"})


def prepare_namespaces():
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    name = HOST_NAME.encode()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.sethostname(name, len(name)) != 0:
        raise OSError(ctypes.get_errno(), "sethostname")


def wait_until(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


class Bus:
    """A D-Bus system bus of the test's own, on a socket in its folder."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "system_bus_socket")
        self.address = f"unix:path={self.path}"
        self.config = os.path.join(folder, "bus.conf")
        with open(self.config, "w") as config:
            config.write(BUS_CONFIG.format(path=self.path))
        self.process = None

    def env(self):
        return {**os.environ, "DBUS_SYSTEM_BUS_ADDRESS": self.address}

    def start(self):
        if os.path.exists(self.path):
            os.unlink(self.path)  # left by a killed bus
        self.process = subprocess.Popen(["dbus-daemon", f"--config-file={self.config}", "--nofork", "--nopidfile"],
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: self.call("ListNames") is not None, "the bus")

    def call(self, method, *arguments):
        result = subprocess.run(["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", *arguments],
                                env=self.env(), capture_output=True, text=True, timeout=TIMEOUT)
        return result.stdout if result.returncode == 0 else None

    def client_pids(self):
        """The process ids of every connection on the bus."""
        pids = set()
        for name in re.findall(r'string "(:[^"]+)"', self.call("ListNames") or ""):
            reply = self.call("GetConnectionUnixProcessID", f"string:{name}") or ""
            pids.update(int(pid) for pid in re.findall(r"uint32 (\d+)", reply))
        return pids

    def stop(self, signal_number=signal.SIGTERM):
        stop_process(self.process, signal_number)


class Avahi:
    """An avahi-daemon of the test's own on the bus, on the loopback interface only."""

    def __init__(self, folder, bus):
        self.folder = folder
        self.bus = bus
        self.process = None
        self.runs = 0

    def start(self, refuse_services=False):
        self.runs += 1
        config = os.path.join(self.folder, f"avahi-{self.runs}.conf")
        with open(config, "w") as text:
            text.write(AVAHI_CONFIG.format(refuse="yes" if refuse_services else "no"))
        self.log = os.path.join(self.folder, f"avahi-{self.runs}.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(["avahi-daemon", "-f", config, "--no-rlimits", "--no-drop-root",
                                             "--no-chroot", "--no-proc-title"], env=self.bus.env(), stdout=log,
                                            stderr=subprocess.STDOUT)
        wait_until(lambda: "Server startup complete" in read(self.log), "avahi-daemon to start")

    def stop(self, signal_number=signal.SIGTERM):
        stop_process(self.process, signal_number)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        return text.read()


def stop_process(process, signal_number):
    if process is not None and process.poll() is None:
        process.send_signal(signal_number)
        process.wait(TIMEOUT)


class Server:
    """kobix-serverd with a folder of its own, started on port 0 with the arguments given."""

    def __init__(self, serverd, folder, name, arguments, bus_address, settings=None):
        self.base = os.path.join(folder, name)
        self.served = os.path.join(self.base, "served")
        os.makedirs(self.served)
        self.settings_file = os.path.join(self.base, "config", "KOBIXServer", "settings.json")
        if settings is not None:
            self.write_settings(settings)
        env = {key: value for key, value in os.environ.items() if key != "DBUS_SYSTEM_BUS_ADDRESS"}
        env.update(XDG_CONFIG_HOME=os.path.join(self.base, "config"), XDG_DOCUMENTS_DIR=os.path.join(self.base, "docs"),
                   KOBIX_PW="secret")
        if bus_address is not None:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address
        self.out_path = os.path.join(self.base, "out")
        self.err_path = os.path.join(self.base, "err")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.process = subprocess.Popen([serverd, "--port=0", f"--folder=Share={self.served}", *arguments],
                                            env=env, stdout=out, stderr=err)
        self.port = int(wait_until(lambda: re.search(r"^Listening on 0\.0\.0\.0:(\d+)$", self.output(), re.M),
                                   "the listening line").group(1))
        wait_until(lambda: re.search(r"^Clients may .*\n", self.output(), re.M), "the start-up lines")
        self.announced = 0  # the DNS-SD lines checked so far

    def reload(self, values):
        """Writes the settings file and has it read again (SIGHUP), once the server says it has."""
        self.write_settings(values)
        count = self.output().count("Settings read again")
        self.process.send_signal(signal.SIGHUP)
        wait_until(lambda: self.output().count("Settings read again") > count, "the settings read again")

    def write_settings(self, values):
        os.makedirs(os.path.dirname(self.settings_file), exist_ok=True)
        tree = {"keys": {"Software": {"keys": {"Brantix": {"keys": {"KOBIXServer": {"values": values}}}}}}}
        with open(self.settings_file, "w") as file:
            json.dump(tree, file)

    def output(self):
        return read(self.out_path)

    def announcement_lines(self):
        return [line for line in self.output().splitlines() if line.startswith("DNS-SD: ")]

    def expect(self, *patterns):
        """The next DNS-SD lines are these, in order (each a regular expression of the whole line)."""
        wanted = self.announced + len(patterns)
        try:
            lines = wait_until(lambda: (lambda found: found if len(found) >= wanted else None)(self.announcement_lines()),
                               f"{len(patterns)} more DNS-SD lines from the server on port {self.port}: {patterns}")
        except AssertionError as error:
            raise AssertionError(f"{error}\nits output:\n{self.output()}its errors:\n{read(self.err_path)}") from None
        for line, pattern in zip(lines[self.announced:wanted], patterns):
            if not re.fullmatch(pattern, line):
                raise AssertionError(f"expected a line like {pattern!r}, got {line!r}; all: {lines}")
        self.announced = wanted

    def expect_no_more(self):
        lines = self.announcement_lines()
        if len(lines) != self.announced:
            raise AssertionError(f"unexpected DNS-SD lines: {lines[self.announced:]}")

    def stop(self):
        stop_process(self.process, signal.SIGTERM)
        if self.process.returncode != 0:
            raise AssertionError(f"kobix-serverd ended with {self.process.returncode}:\n{read(self.err_path)}")


def serves(server, user="anonymous", password="test@example.org"):
    """A client logs in and lists the root: the server serves."""
    with ftplib.FTP() as ftp:
        ftp.connect("127.0.0.1", server.port, timeout=TIMEOUT)
        ftp.login(user, password)
        names = ftp.nlst()
    if names != ["Share"]:
        raise AssertionError(f"the root lists {names}")


def unescape(text):
    """avahi-browse -p writes a name's bytes outside printable ASCII as \\DDD, and escapes \\ and ."""
    raw = re.sub(rb"\\(\d{3})|\\(.)", lambda m: bytes([int(m.group(1))]) if m.group(1) else m.group(2),
                 text.encode())
    return raw.decode()


def browse(bus):
    """What avahi-browse -rpt _ftp._tcp finds: {name: (port, [TXT entries])}, and its lines."""
    result = subprocess.run(["avahi-browse", "-rpt", "_ftp._tcp"], env=bus.env(), capture_output=True, text=True,
                            timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError(f"avahi-browse failed: {result.stderr}")
    found, lines = {}, []
    for line in result.stdout.splitlines():
        if not line.startswith("="):
            continue
        lines.append(line)
        fields = line.split(";", 9)
        txt = [unescape(entry) for entry in re.findall(r'"((?:[^"\\]|\\.)*)"', fields[9])]
        found[unescape(fields[3])] = (int(fields[8]), txt)
    return found, lines


def expect_browse(bus, condition, what):
    """Browses until the condition holds for what is found (the cache may take a moment)."""
    seen = []

    def check():
        found, lines = browse(bus)
        seen[:] = lines
        return condition(found)

    try:
        wait_until(check, what)
    except AssertionError:
        raise AssertionError(f"{what}; avahi-browse found: {seen}") from None
    for line in seen:
        print(f"  {line}", flush=True)


class Rig:
    """The bus, the Avahi daemon and the servers of one scenario, all stopped at its end."""

    def __init__(self, serverd):
        self.serverd = serverd
        self.started = time.monotonic()
        self.folder = tempfile.mkdtemp(prefix="kobix-dnssd-")
        self.bus = Bus(self.folder)
        self.avahi = Avahi(self.folder, self.bus)
        self.servers = []
        self.bus.start()

    def server(self, name, arguments, bus_address=None, settings=None):
        self.servers.append(Server(self.serverd, self.folder, name, arguments, bus_address or self.bus.address,
                                   settings))
        return self.servers[-1]

    def step(self, text):
        print(f"[{time.monotonic() - self.started:4.1f} s] {text}", flush=True)

    def close(self):
        for server in self.servers:
            if server.process.poll() is None:
                server.process.kill()
                server.process.wait()
        self.avahi.stop(signal.SIGKILL)
        self.bus.stop(signal.SIGKILL)
        shutil.rmtree(self.folder, ignore_errors=True)


NAME = f"KOBIX Server on {HOST_NAME}"
GONE = r"DNS-SD: the Avahi daemon has gone; the server keeps serving and is announced again when Avahi is back\."


def announced(name, server):
    return re.escape(f'DNS-SD: the server is announced on the network as "{name}" (_ftp._tcp, port {server.port}).')


def first_and_second(rig):
    rig.step("Off: nothing but the start-up lines, and no connection on the bus")
    off = rig.server("off", ["--anonymous", "--password-env=KOBIX_PW"])  # no first-start password to tell
    if off.process.pid in rig.bus.client_pids():
        raise AssertionError("the server is on the bus with Announce off")
    off.stop()
    expected = (f"Listening on 0.0.0.0:{off.port}\nConnect to ftp://127.0.0.1:{off.port}/\n"
                f"Log in as anonymous (any e-mail address as password).\nServing /Share from {off.served}\n"
                "Clients may only read.\n")
    if off.output() != expected:
        raise AssertionError(f"output with Announce off:\n{off.output()}")

    rig.step("No bus: one line, and the server serves")
    alone = rig.server("no-bus", ["--announce", "--anonymous"], bus_address=f"unix:path={rig.folder}/no-bus")
    alone.expect(r"DNS-SD: Avahi cannot be reached \(no D-Bus system bus is running\); the server is not "
                 r"announced on the network until it can be\.")
    serves(alone)
    alone.stop()

    rig.step("No Avahi daemon yet: one line; announced once one starts")
    first = rig.server("first", ["--announce", "--password-env=KOBIX_PW"], settings={"Username": "alice"})
    if first.process.pid not in rig.bus.client_pids():
        raise AssertionError("the announcing server is not on the bus")
    first.expect(r"DNS-SD: no Avahi daemon is running; the server is announced on the network once one starts\.")
    serves(first, "alice", "secret")
    rig.avahi.start()
    first.expect(announced(NAME, first))
    expect_browse(rig.bus, lambda found: found.get(NAME) == (first.port, ["path=/", "u=alice"]),
                  f"{NAME} with its port and TXT")

    rig.step("A second server: the name is taken, it is announced as #2")
    second = rig.server("second", ["--announce", "--anonymous"])
    second.expect(re.escape(f'DNS-SD: the name "{NAME}" is taken on the network; trying "{NAME} #2".'),
                  announced(f"{NAME} #2", second))
    expect_browse(rig.bus, lambda found: found.get(NAME) == (first.port, ["path=/", "u=alice"]) and
                  found.get(f"{NAME} #2") == (second.port, ["path=/"]), "both servers")

    second.stop()
    first.stop()


def changes(rig):
    rig.avahi.start()
    server = rig.server("server", ["--announce", "--password-env=KOBIX_PW"], settings={"Username": "alice"})
    server.expect(announced(NAME, server))
    rig.step("Settings read again: the TXT record follows the account, then anonymous logins")
    for values, txt in (({"Username": "carol"}, ["path=/", "u=carol"]),
                        ({"Username": "carol", "AllowAnonymous": 1}, ["path=/"])):
        server.reload(values)
        expect_browse(rig.bus, lambda found: found.get(NAME) == (server.port, txt), f"TXT {txt}")

    rig.step("A stopped server is withdrawn")
    server.stop()
    expect_browse(rig.bus, lambda found: not found, "nothing announced")


def host_name(rig):
    rig.avahi.start()
    server = rig.server("server", ["--announce", "--anonymous"])
    server.expect(announced(NAME, server))
    rig.step("A new host name, long and Korean: the name follows, cut to 63 bytes between characters")
    korean = "가" * 21  # 63 bytes, the longest host name
    subprocess.run(["avahi-set-host-name", korean], env=rig.bus.env(), check=True, timeout=TIMEOUT)
    renamed = f"KOBIX Server on {'가' * 15}"  # 61 bytes: a 16th character would make 64
    server.expect(announced(renamed, server))
    expect_browse(rig.bus, lambda found: found == {renamed: (server.port, ["path=/"])}, "the new name alone")
    server.stop()


def outages(rig):
    rig.avahi.start()
    server = rig.server("server", ["--announce", "--anonymous"])
    server.expect(announced(NAME, server))

    rig.step("avahi-daemon killed: one line, a client is served, announced again when it is back")
    rig.avahi.stop(signal.SIGKILL)
    server.expect(GONE)
    serves(server)
    rig.avahi.start()
    server.expect(announced(NAME, server))
    expect_browse(rig.bus, lambda found: found.get(NAME) == (server.port, ["path=/"]), "the server back")

    rig.step("The bus killed: one line, a client is served, announced again when bus and daemon are back")
    rig.bus.stop(signal.SIGKILL)
    server.expect(GONE)
    serves(server)
    rig.avahi.stop()  # it leaves by itself without its bus; at once if it has not yet
    rig.bus.start()
    rig.avahi.start()
    server.expect(announced(NAME, server))
    expect_browse(rig.bus, lambda found: found.get(NAME) == (server.port, ["path=/"]), "the server back on a new bus")

    rig.step("An Avahi that refuses user services: one line, and the server serves")
    rig.avahi.stop()
    server.expect(GONE)
    rig.avahi.start(refuse_services=True)
    server.expect(re.escape(f'DNS-SD: Avahi refused to announce "{NAME}" (') + r"[^)]+" +
                  re.escape("); the server keeps serving without the announcement."))
    serves(server)

    rig.step("Avahi taking services again: the server is announced")
    rig.avahi.stop()
    server.expect(GONE)
    rig.avahi.start()
    server.expect(announced(NAME, server))
    expect_browse(rig.bus, lambda found: found.get(NAME) == (server.port, ["path=/"]), "the server announced")
    server.stop()


SCENARIOS = {"first_and_second": first_and_second, "changes": changes, "host_name": host_name, "outages": outages}


def main():
    serverd, scenario = sys.argv[1], SCENARIOS[sys.argv[2]]
    prepare_namespaces()
    rig = Rig(serverd)
    try:
        scenario(rig)
        for server in rig.servers:
            server.expect_no_more()
        print(f"PASS in {time.monotonic() - rig.started:.1f} s")
    finally:
        rig.close()


if __name__ == "__main__":
    if os.environ.get(INSIDE) != "1":
        enter_namespaces()
    main()
