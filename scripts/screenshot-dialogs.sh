#!/usr/bin/env bash
# Draws the preferences, add-folder, advanced settings and about dialogs on a virtual X display
# into docs/screenshots/preferences.png, add-folder.png, advanced.png and about.png, and the tray
# icon's menu, the manual window and the first start's notice into tray-menu.png, help-window.png
# and first-start-notice.png (no tray host runs on the virtual display, so the menu is drawn as
# the widget it is).
# KOBIX_LANGUAGE=en draws them in English instead, to look at the translation; give it
# KOBIX_SCREENSHOTS=FOLDER too, so that the Korean pictures in docs/ stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target dialog_tests
KOBIX_SCREENSHOTS="${KOBIX_SCREENSHOTS:-$PWD/docs/screenshots}" QT_QPA_PLATFORM=xcb \
  xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" build/bin/dialog_tests
