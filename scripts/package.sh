#!/usr/bin/env bash
# Builds the Debian package build/package/kobix-server_<version>_<arch>.deb with Debian's tools
# (dpkg-buildpackage and debhelper, from debian/): both programs built afresh with Debian's
# hardening flags, their man pages, the desktop entry, icons, AppStream metadata, the systemd units
# and the maintainer scripts. The sources are copied to build/package/ first, since
# dpkg-buildpackage writes its results beside the source tree. With --check, lintian looks at
# the results afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${KOBIX_SKIP_SETUP:-}" = 1 ] || scripts/setup.sh test

version=$(dpkg-parsechangelog -S Version)
out=build/package
source=$out/kobix-server-$version
rm -rf "$out"
mkdir -p "$source"
# The working tree as it is (uncommitted changes too), without builds and git's own files.
tar --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -xf - -C "$source"

# Two jobs at most by default: the machines this runs on have two cores.
jobs=${KOBIX_PACKAGE_JOBS:-$(($(nproc) < 2 ? $(nproc) : 2))}
(cd "$source" && dpkg-buildpackage -us -uc -b -J"$jobs" >../build.log 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$source"
package=$out/kobix-server_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { echo "no $package" >&2; exit 1; }
echo "$package"
if [ "${1:-}" = "--check" ]; then
  lintian --display-info --pedantic --info --tag-display-limit 0 "$out"/kobix-server_"${version}"_*.changes
fi
