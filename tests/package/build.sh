#!/usr/bin/env bash
# Builds the Debian package the other package tests look at (scripts/package.sh), and says how
# long that took.
set -euo pipefail
started=$(date +%s)
KOBIX_SKIP_SETUP=1 "$(dirname "$0")/../../scripts/package.sh" >/dev/null
echo "package built in $(($(date +%s) - started)) s"
