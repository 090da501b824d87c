#!/usr/bin/env python3
"""kobix-serverd works under the system-call filter of its system unit.

Where systemd is not PID 1 (here and in CI) the unit cannot be started, so this test builds the
same seccomp filter as systemd would from the unit's lines, with libseccomp, and runs the daemon
under it:
  SystemCallFilter=       the groups expanded by systemd-analyze syscall-filter; any other call
                          kills the process (SIGSYS), as systemd does without SystemCallErrorNumber=
  RestrictAddressFamilies= socket() of any other family fails with EAFNOSUPPORT
  MemoryDenyWriteExecute= no memory both writable and executable, none made executable later
  RestrictNamespaces=yes  no new namespaces; clone3 fails with ENOSYS, so threads come from clone
  NoNewPrivileges=yes     set by libseccomp before the filter is loaded
First two small programs that break the filter must fail as systemd would have them fail. Then the
daemon, with FTPS on and writable, lists, sends (sendfile) and receives files, in clear and over
TLS, through curl, goes to the system bus for its announcement on the network (--announce, a bus
of the test's own without an Avahi daemon), reloads on SIGHUP and stops on SIGTERM with its
notifications on the way.
The rest of the unit's sandbox (the file system, users, /proc) is not recreated here.

Usage: unit_filter.py UNIT_FILE KOBIX_SERVERD
"""

import ctypes
import errno
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from notify_listener import Daemon, NotifyListener

unit_file, serverd = sys.argv[1], sys.argv[2]

SCMP_ACT_KILL_PROCESS = 0x80000000
SCMP_ACT_ALLOW = 0x7FFF0000
SCMP_CMP_EQ, SCMP_CMP_GE, SCMP_CMP_MASKED_EQ = 4, 5, 7
PROT_WRITE, PROT_EXEC = 0x2, 0x4
SHM_EXEC = 0o100000
CLONE_NEW = [0x00020000, 0x02000000, 0x04000000, 0x08000000, 0x10000000, 0x20000000, 0x40000000, 0x00000080]
AF_MAX = 46


def scmp_act_errno(number):
    return 0x00050000 | (number & 0xFFFF)


class ArgCmp(ctypes.Structure):
    _fields_ = [("arg", ctypes.c_uint), ("op", ctypes.c_int), ("datum_a", ctypes.c_uint64),
                ("datum_b", ctypes.c_uint64)]


seccomp = ctypes.CDLL("libseccomp.so.2", use_errno=True)
seccomp.seccomp_init.restype = ctypes.c_void_p
seccomp.seccomp_init.argtypes = [ctypes.c_uint32]
seccomp.seccomp_syscall_resolve_name.argtypes = [ctypes.c_char_p]
seccomp.seccomp_rule_add_array.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int, ctypes.c_uint,
                                           ctypes.POINTER(ArgCmp)]
seccomp.seccomp_load.argtypes = [ctypes.c_void_p]


def unit_settings(path):
    settings = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#") and "=" in line:
            key, value = line.split("=", 1)
            settings.setdefault(key, []).append(value)
    return settings


def syscall_groups():
    """Every group systemd knows, as its list of members (calls and other groups)."""
    groups, current = {}, None
    listing = subprocess.run(["systemd-analyze", "syscall-filter"], check=True, capture_output=True, text=True)
    for line in listing.stdout.splitlines():
        if line.startswith("@"):
            current = groups.setdefault(line.strip(), [])
        elif current is not None and line.strip() and not line.strip().startswith("#"):
            current.append(line.strip())
    return groups


def expand(names, groups):
    calls = set()
    for name in names:
        if name.startswith("@"):
            calls |= expand(groups[name], groups)
        else:
            calls.add(name)
    return calls


def allowed_calls(settings):
    """The calls the unit's SystemCallFilter= lines allow, in systemd's way: the first line that
    is not inverted starts the list (with @default), each inverted line takes calls out of it."""
    groups = syscall_groups()
    allowed = None
    for value in settings.get("SystemCallFilter", []):
        invert = value.startswith("~")
        names = value.lstrip("~").split()
        if invert:
            allowed -= expand(names, groups)
        elif allowed is None:
            allowed = expand(["@default", *names], groups)
        else:
            allowed |= expand(names, groups)
    if allowed is None:
        sys.exit("FAIL: the unit has no SystemCallFilter= allow list")
    return allowed


def add_rule(context, action, call, *comparisons):
    number = seccomp.seccomp_syscall_resolve_name(call.encode())
    if number < 0:
        return  # not a call of this architecture
    array = (ArgCmp * max(len(comparisons), 1))(*comparisons)
    result = seccomp.seccomp_rule_add_array(context, action, number, len(comparisons), array)
    if result != 0:
        sys.exit(f"FAIL: libseccomp refused a rule for {call}: {result}")


def build_filters(settings):
    """One filter per setting, as systemd loads them: the kernel applies them all, and of their
    answers to a call the strictest. The allow list comes last, as it may leave out seccomp()."""
    filters = []
    families = settings.get("RestrictAddressFamilies", [""])[-1].split()
    if families:
        allowed_families = {getattr(socket, name) for name in families}
        refused = scmp_act_errno(errno.EAFNOSUPPORT)
        family_filter = seccomp.seccomp_init(SCMP_ACT_ALLOW)
        for family in range(AF_MAX):
            if family not in allowed_families:
                add_rule(family_filter, refused, "socket", ArgCmp(0, SCMP_CMP_EQ, family, 0))
        add_rule(family_filter, refused, "socket", ArgCmp(0, SCMP_CMP_GE, AF_MAX, 0))
        filters.append(family_filter)
    if settings.get("MemoryDenyWriteExecute", ["no"])[-1] == "yes":
        denied = scmp_act_errno(errno.EPERM)
        both = PROT_WRITE | PROT_EXEC
        memory_filter = seccomp.seccomp_init(SCMP_ACT_ALLOW)
        add_rule(memory_filter, denied, "mmap", ArgCmp(2, SCMP_CMP_MASKED_EQ, both, both))
        add_rule(memory_filter, denied, "mprotect", ArgCmp(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC))
        add_rule(memory_filter, denied, "pkey_mprotect", ArgCmp(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC))
        add_rule(memory_filter, denied, "shmat", ArgCmp(2, SCMP_CMP_MASKED_EQ, SHM_EXEC, SHM_EXEC))
        filters.append(memory_filter)
    if settings.get("RestrictNamespaces", ["no"])[-1] == "yes":
        denied = scmp_act_errno(errno.EPERM)
        namespace_filter = seccomp.seccomp_init(SCMP_ACT_ALLOW)
        add_rule(namespace_filter, scmp_act_errno(errno.ENOSYS), "clone3")
        add_rule(namespace_filter, denied, "unshare")
        add_rule(namespace_filter, denied, "setns")
        for flag in CLONE_NEW:
            add_rule(namespace_filter, denied, "clone", ArgCmp(0, SCMP_CMP_MASKED_EQ, flag, flag))
        filters.append(namespace_filter)
    allow_list = seccomp.seccomp_init(SCMP_ACT_KILL_PROCESS)
    for call in sorted(allowed_calls(settings)):
        add_rule(allow_list, SCMP_ACT_ALLOW, call)
    filters.append(allow_list)
    return filters


settings = unit_settings(unit_file)
filters = build_filters(settings)


def under_filter():
    for loaded in filters:
        if seccomp.seccomp_load(loaded) != 0:
            os._exit(126)


def filtered_python(code):
    return subprocess.run([sys.executable, "-c", code], preexec_fn=under_filter, capture_output=True, text=True)


# The filter is in force: a call the unit takes out ends the process, a family it leaves out fails.
nice = filtered_python("import os; os.nice(1)")
assert nice.returncode == -signal.SIGSYS, f"nice() under the filter: {nice.returncode} {nice.stderr}"
packet = filtered_python(
    "import socket, sys\n"
    "try:\n    socket.socket(socket.AF_PACKET, socket.SOCK_RAW)\nexcept OSError as e:\n    sys.exit(e.errno)")
assert packet.returncode == errno.EAFNOSUPPORT, f"an AF_PACKET socket under the filter: {packet.returncode}"

# With --announce the daemon talks to the system bus: a bus of the test's own, where no Avahi daemon
# runs, so that it connects, finds none and says so (without dbus-daemon: finds no bus).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dnssd"))
from announce import Bus  # noqa: E402

bus_folder = tempfile.TemporaryDirectory()
bus = Bus(bus_folder.name)
if shutil.which("dbus-daemon") and shutil.which("dbus-send"):
    bus.start()
    no_avahi = "DNS-SD: no Avahi daemon is running"
else:
    no_avahi = "DNS-SD: Avahi cannot be reached (no D-Bus system bus is running)"
os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = bus.address

listener = NotifyListener()
daemon = Daemon(serverd, ["--read-write", "--tls=explicit", "--ipv6", "--announce"], notify_socket=listener.path,
                preexec_fn=under_filter)
try:
    listener.expect("READY")
    port = daemon.port()
    with open(os.path.join(daemon.served, "greeting.txt"), "w") as greeting:
        greeting.write("hello\n" * 50000)
    url = f"ftp://127.0.0.1:{port}/Share/"

    def curl(*arguments):
        result = subprocess.run(["curl", "-sS", "--max-time", "30", *arguments], capture_output=True)
        assert result.returncode == 0, f"curl {arguments}: {result.returncode} {result.stderr.decode()}"
        return result.stdout

    assert b"greeting.txt" in curl(url)
    assert curl(url + "greeting.txt") == b"hello\n" * 50000
    upload = os.path.join(daemon.scratch.name, "upload.bin")
    with open(upload, "wb") as data:
        data.write(os.urandom(3 << 20))
    curl("-T", upload, url + "upload.bin")
    with open(upload, "rb") as sent, open(os.path.join(daemon.served, "upload.bin"), "rb") as received:
        assert sent.read() == received.read(), "the upload arrived changed"
    assert curl("--ssl-reqd", "-k", url + "greeting.txt") == b"hello\n" * 50000
    curl("--ssl-reqd", "-k", "-T", upload, url + "upload-tls.bin")
    assert os.path.getsize(os.path.join(daemon.served, "upload-tls.bin")) == 3 << 20
    assert b"greeting.txt" in curl(f"ftp://[::1]:{port}/Share/")

    deadline = time.monotonic() + 10
    while no_avahi not in daemon.output() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert no_avahi in daemon.output(), daemon.output()

    daemon.process.send_signal(signal.SIGHUP)
    listener.expect("RELOADING", skip_status=True)
    listener.expect("READY")
    status = daemon.stop(signal.SIGTERM)
    assert status == 0, f"exit status {status} (-{signal.SIGSYS} is a call the filter refused)"
    listener.expect("STOPPING", skip_status=True)
    print(f"under the unit's filter ({len(allowed_calls(settings))} calls allowed) kobix-serverd served "
          "listings, downloads and uploads in clear and over TLS, on IPv4 and IPv6, went to the system bus "
          "for its announcement, reloaded and stopped")
finally:
    daemon.kill()
    listener.close()
    bus.stop()
    bus_folder.cleanup()
