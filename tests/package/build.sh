#!/usr/bin/env bash
# Builds the Debian package the other package tests look at (scripts/package.sh).
set -euo pipefail
KOBIX_SKIP_SETUP=1 "$(dirname "$0")/../../scripts/package.sh" >/dev/null
