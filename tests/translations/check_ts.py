#!/usr/bin/env python3
"""Every text of the window has a finished English translation.

Runs lupdate over the window's sources into a copy of ui/translations/kobix_en.ts, as the
update_translations target would, so that a text added to the code and not yet translated shows
up as unfinished. Each message must then have a finished, non-empty translation that keeps the
source's place markers (%1, %2, ...), its line breaks, and a keyboard mnemonic (&) where the
source has one.

usage: check_ts.py LUPDATE PROJECT_ROOT
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MARKER = re.compile(r"%\d+")
MNEMONIC = re.compile(r"&(?!&)\S")


def problems(ts_file):
    found = []
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text if translation is not None else None
            where = f"{name}: {source!r}"
            if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete") or not text:
                found.append(f"{where} has no finished translation")
                continue
            if sorted(MARKER.findall(source)) != sorted(MARKER.findall(text)):
                found.append(f"{where} -> {text!r}: the place markers differ")
            if source.count("\n") != text.count("\n"):
                found.append(f"{where} -> {text!r}: the line breaks differ")
            if bool(MNEMONIC.search(source)) != bool(MNEMONIC.search(text)):
                found.append(f"{where} -> {text!r}: the mnemonic (&) is missing on one side")
    return found


def main():
    lupdate, root = sys.argv[1], sys.argv[2]
    kept = os.path.join(root, "ui", "translations", "kobix_en.ts")
    sources = sorted(glob.glob(os.path.join(root, "ui", "*.cpp")) + glob.glob(os.path.join(root, "ui", "*.h")))
    with tempfile.TemporaryDirectory() as folder:
        refreshed = os.path.join(folder, "kobix_en.ts")
        shutil.copyfile(kept, refreshed)
        run = subprocess.run([lupdate, "-no-obsolete", "-locations", "none", "-I", root, *sources, "-ts", refreshed],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"lupdate failed:\n{run.stdout}{run.stderr}")
        # lupdate warns when it cannot tell a text's class: such a text would be looked up under
        # another name than the one the program asks for, and stay Korean.
        warnings = [line for line in run.stderr.splitlines() if line.strip()]
        found = problems(refreshed) + [f"lupdate: {line}" for line in warnings]
    if found:
        print("\n".join(found))
        print(f"{len(found)} problem(s); run 'cmake --build --preset default --target update_translations' "
              "and translate the new texts in ui/translations/kobix_en.ts")
        return 1
    print("every text has its English translation")
    return 0


if __name__ == "__main__":
    sys.exit(main())
