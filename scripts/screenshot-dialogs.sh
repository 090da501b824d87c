#!/usr/bin/env bash
# Draws the preferences, add-folder, advanced settings and about dialogs on a virtual X display
# into docs/screenshots/preferences.png, add-folder.png, advanced.png and about.png.
# With KOBIX_LANGUAGE=en in the environment the dialogs are drawn in English (to look at the
# translation; the pictures in docs/ are the Korean ones).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target dialog_tests
KOBIX_SCREENSHOTS="${KOBIX_SCREENSHOTS:-$PWD/docs/screenshots}" QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" build/bin/dialog_tests
