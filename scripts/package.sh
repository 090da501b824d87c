#!/usr/bin/env bash
# Builds the Debian package build/package/kobix-server_<version>_<arch>.deb from the default
# build: both programs, their man pages, the desktop entry, icons, AppStream metadata, the
# systemd units and the licence. With --check, lintian looks at it afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${KOBIX_SKIP_SETUP:-}" = 1 ] || scripts/setup.sh test
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build build --target kobix-serverd kobix-server
(cd build && cpack -G DEB --config CPackConfig.cmake >/dev/null)
rm -rf build/package/_CPack_Packages
package=$(ls -t build/package/kobix-server_*.deb | head -n 1)
echo "$package"
if [ "${1:-}" = "--check" ]; then
  lintian --tag-display-limit 0 "$package"
fi
