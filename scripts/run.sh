#!/usr/bin/env bash
# Builds the two programs and runs one: with arguments, always the headless server (they are its
# options, see kobix-serverd --help); without, the window where a display is available and the
# headless server otherwise. The tests are not built here (scripts/test.sh builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake --preset default >/dev/null
targets=(kobix-serverd)
# The window is a target wherever Qt 6 was found.
if ninja -C build -t targets all 2>/dev/null | grep -q '^kobix-server:'; then
  targets+=(kobix-server)
fi
cmake --build build --target "${targets[@]}"

if [ "$#" -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/kobix-server ]; then
  exec build/bin/kobix-server
fi
if [ "$#" -eq 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "The window is not built; starting the headless server instead."
fi
# Port 21 needs privileges (or the capability, see README); without them the headless server
# listens on 2121.
if [ "$#" -eq 0 ] && [ "$(id -u)" -ne 0 ]; then
  set -- --port 2121
fi
exec build/bin/kobix-serverd "$@"
