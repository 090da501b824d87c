#!/usr/bin/env python3
"""Checks every #include of the product code against the layers.

The layers, top to bottom: app -> ui -> host -> service, settings, log -> ftp -> platform. A layer
may include its own headers and those of the layers below it (not beside it: service, settings and
log know nothing of each other; the host puts them together). Operating system and OpenSSL headers belong to platform/ alone.

Usage: check_includes.py [source root]. Prints every violation as file:line and exits 1 when there
is any.
"""

import pathlib
import re
import sys

# What each layer may include besides itself.
ALLOWED = {
    "platform": set(),
    "ftp": {"platform"},
    "service": {"ftp", "platform"},
    "settings": {"ftp", "platform"},
    "log": {"ftp", "platform"},
    "host": {"service", "settings", "log", "ftp", "platform"},
    "ui": {"host", "service", "settings", "log", "ftp", "platform"},
    "app": {"ui", "host", "service", "settings", "log", "ftp", "platform"},
}

# Headers of the operating system (POSIX, Linux, glibc extensions, the libraries of systemd, D-Bus
# and Avahi) and of OpenSSL: only platform/ wraps them. The C library's portable headers
# (<string.h>, <stdlib.h>, ...) and its helpers that make no system call (<getopt.h> for the
# daemon's options) are not listed.
OS_HEADER = re.compile(
    r"^(sys/|netinet/|arpa/|net/|linux/|asm/|openssl/|bits/|systemd/|dbus/|avahi-[a-z]+/)"
    r"|^(unistd|fcntl|poll|dirent|signal|pthread|dlfcn|termios|pwd|grp|netdb|ifaddrs|syslog|spawn|"
    r"semaphore|sched|utime|utmp|glob|fnmatch|wordexp|mqueue|aio|malloc|execinfo|mntent|resolv|"
    r"endian|err|libgen|link|langinfo|iconv|nl_types|shadow|strings|ucontext|poll)\.h$"
)

# Includes that break a rule for a while, each with its reason, as (file, header) pairs; none now.
EXCEPTIONS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path: pathlib.PurePosixPath):
    return path.parts[0] if path.parts and path.parts[0] in ALLOWED else None


def check(root: pathlib.Path):
    problems = []
    for layer in ALLOWED:
        for file in sorted((root / layer).rglob("*")):
            if file.suffix not in (".h", ".cpp") or not file.is_file():
                continue
            relative = pathlib.PurePosixPath(file.relative_to(root).as_posix())
            for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, header = match.groups()
                where = f"{relative}:{number}"
                if kind == '"':
                    target = layer_of(pathlib.PurePosixPath(header))
                    if target is None:
                        # A header beside the including file (a relative include) stays in its layer.
                        if not (file.parent / header).is_file():
                            problems.append(f"{where}: \"{header}\" is no header of a layer")
                    elif target != layer and target not in ALLOWED[layer] and (str(relative), header) not in EXCEPTIONS:
                        problems.append(f"{where}: {layer}/ may not include {target}/ (\"{header}\")")
                elif layer != "platform" and OS_HEADER.search(header) and (str(relative), header) not in EXCEPTIONS:
                    problems.append(f"{where}: <{header}> is an operating system or OpenSSL header; only platform/ uses those")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    print("every include follows the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
