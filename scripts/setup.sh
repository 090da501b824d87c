#!/usr/bin/env bash
# Installs, with apt-get, whatever this machine lacks of one of two sets:
#   scripts/setup.sh run    what building and running the two programs need (scripts/run.sh);
#   scripts/setup.sh test   that and everything the tests, the fuzz targets and the package need
#                           (scripts/test.sh, scripts/package.sh; also the default).
set -euo pipefail

# Building and running: the compiler and build tools, the libraries (OpenSSL for FTPS, libsystemd
# for the service's notifications, Avahi's client for the announcement on the network, libqrencode
# for the QR codes of the addresses), Qt with its Korean texts and a Korean font, and Qt's
# translation tools (lupdate and lrelease, with their CMake package) for the window's English.
run_packages=(g++ cmake ninja-build pkg-config zlib1g-dev libssl-dev libsystemd-dev libavahi-client-dev libqrencode-dev
  nlohmann-json3-dev qt6-base-dev qt6-translations-l10n fonts-nanum qt6-l10n-tools qt6-tools-dev)
# Testing: the test frameworks, the FTP clients the tests talk to (GNOME's gio with its FTP backend
# and a private D-Bus session for it), a private X server, a QR code reader (zbarimg) that reads the
# codes back, the fuzz tool chain, the tools that build and check the Debian package (debhelper,
# lintian, and systemd-analyze with systemd's system-call groups for the service's unit), and a
# D-Bus system bus with an Avahi daemon and its browser for the announcement's test (in a network
# namespace of its own, set up with ip).
test_packages=(libgtest-dev libgmock-dev curl lftp wget ftp python3 openssl rclone gvfs-backends libglib2.0-bin dbus aria2
  ncftp tnftp xvfb xauth x11-utils zbar-tools clang libclang-rt-14-dev dpkg-dev debhelper lintian desktop-file-utils
  appstream libcap2-bin systemd avahi-daemon avahi-utils iproute2)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/setup.sh [run|test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
