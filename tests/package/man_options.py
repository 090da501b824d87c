#!/usr/bin/env python3
"""kobix-serverd(1) describes exactly the options that kobix-serverd --help lists.

Every option of --help has an entry in the man page's OPTIONS section, and every entry there names
options that --help lists, so the page can neither miss a new option nor keep a removed one.

Usage: man_options.py KOBIX_SERVERD MAN_PAGE_SOURCE
"""

import re
import subprocess
import sys

# "--name" anywhere in the help text (its descriptions name options too), "-x," as the short form.
LONG = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")
SHORT = re.compile(r"(?<![\w-])-[a-zA-Z](?=,)")


def help_options(serverd):
    text = subprocess.run([serverd, "--help"], check=True, capture_output=True, text=True).stdout
    return set(LONG.findall(text)) | set(SHORT.findall(text))


def man_entry_options(source):
    """The options named by the tag lines (the line after each .TP) of the OPTIONS section."""
    lines = open(source, encoding="utf-8").read().splitlines()
    options, section, tag_next = set(), None, False
    for line in lines:
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
            continue
        if section != "OPTIONS":
            continue
        if line.startswith(".TP"):
            tag_next = True
            continue
        if tag_next:
            tag_next = False
            plain = re.sub(r"\\f[BIRP]", "", line.replace("\\-", "-"))
            options |= set(re.findall(r"(?<![\w-])--?[a-zA-Z0-9][a-zA-Z0-9-]*", plain))
    return {option for option in options if option.startswith("--") or len(option) == 2}


def main():
    serverd, source = sys.argv[1], sys.argv[2]
    listed = help_options(serverd)
    described = man_entry_options(source)
    if not listed or "--help" not in listed:
        sys.exit(f"FAIL: no options read from {serverd} --help")
    missing = sorted(listed - described)
    stale = sorted(described - listed)
    for option in missing:
        print(f"FAIL: {option} is in --help but has no entry in {source}")
    for option in stale:
        print(f"FAIL: {source} describes {option}, which --help does not list")
    if missing or stale:
        sys.exit(1)
    print(f"{len(listed)} options, each described in the man page")


if __name__ == "__main__":
    main()
