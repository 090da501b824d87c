#!/usr/bin/env bash
# Installs the Debian package on this machine with dpkg, as an administrator would, and takes it
# off again: once installed, both programs are on PATH with the capability to bind port 21, the
# units pass systemd-analyze verify, the system unit rates at most 2.0 ("OK") in
# systemd-analyze security, and the service is not enabled; dpkg -r keeps the service's state and
# dpkg -P removes it, leaving the file system as it was before (the file lists of /etc, /usr and
# /var/lib compared). The package is purged at the end whatever happens.
# Needs root (dpkg); skipped otherwise, and when the package is installed already (it is the
# machine owner's then, not the test's).
# Usage: install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
deb=$build/package/kobix-server_${version}_$(dpkg --print-architecture).deb
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (the test command runs as root in CI)"
if dpkg-query -W -f='${Status}' kobix-server 2>/dev/null | grep -qv "not-installed"; then
  skip "kobix-server is installed on this machine already; the test does not touch it"
fi

scratch=$(mktemp -d)
installed=
state_made=
cleanup() {
  if [ -n "$installed" ]; then dpkg_locked -P kobix-server >/dev/null 2>&1 || true; fi
  # The stand-in for the service's state, should the purge not have removed it.
  if [ -n "$state_made" ]; then rm -rf /var/lib/kobix-server /var/lib/private/kobix-server; fi
  if [ "$state_made" = "with-private" ]; then rmdir /var/lib/private 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# dpkg once its lock is free: another program may be installing something right now.
dpkg_locked() {
  local attempt
  for attempt in $(seq 1 60); do
    if dpkg "$@" 2>"$scratch/dpkg.err"; then return 0; fi
    grep -qi "lock" "$scratch/dpkg.err" || { cat "$scratch/dpkg.err" >&2; return 1; }
    sleep 2
  done
  cat "$scratch/dpkg.err" >&2
  return 1
}

# What a package may touch, as a sorted list. dpkg's own database and two caches that triggers of
# other packages rebuild for every package are left out.
file_list() {
  find /etc /usr /lib /var/lib -xdev 2>/dev/null |
    grep -v -e '^/var/lib/dpkg/' -e '^/var/lib/apt/' \
      -e '^/usr/share/applications/mimeinfo.cache$' -e '^/usr/share/icons/hicolor/icon-theme.cache$' |
    sort
}

file_list >"$scratch/before"
installed=yes
dpkg_locked -i "$deb" >"$scratch/install.log" || fail "dpkg -i: $(cat "$scratch/install.log")"

for program in kobix-server kobix-serverd; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not on PATH as /usr/bin/$program"
  getcap "/usr/bin/$program" | grep -q "cap_net_bind_service=ep" || fail "$program has no capability: $(getcap "/usr/bin/$program")"
done
[ "$(kobix-serverd --version)" = "kobix-serverd $version" ] || fail "version: $(kobix-serverd --version)"
[ ! -e /etc/systemd/system/multi-user.target.wants/kobix-serverd.service ] || fail "the service was enabled on install"

# systemd-analyze verify reports a setting it cannot read on stderr yet succeeds: any output fails.
unit=/lib/systemd/system/kobix-serverd.service
user_unit=/usr/lib/systemd/user/kobix-serverd.service
systemd-analyze verify "$unit" >"$scratch/verify" 2>&1 || fail "verify: $(cat "$scratch/verify")"
[ ! -s "$scratch/verify" ] || fail "systemd-analyze verify $unit: $(cat "$scratch/verify")"
mkdir -m 700 "$scratch/runtime"
XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze --user verify "$user_unit" >"$scratch/verify" 2>&1 ||
  fail "verify: $(cat "$scratch/verify")"
[ ! -s "$scratch/verify" ] || fail "systemd-analyze --user verify $user_unit: $(cat "$scratch/verify")"
rating=$(systemd-analyze security --offline=yes "$unit" | sed -n 's/^→ Overall exposure level for kobix-serverd.service: \([0-9.]*\) .*/\1/p')
[ -n "$rating" ] || fail "no security rating"
awk -v r="$rating" 'BEGIN { exit !(r <= 2.0) }' || fail "the unit's exposure is $rating, above 2.0"
echo "installed: both programs on PATH with cap_net_bind_service, units verified, exposure $rating"

# What the service would have made while it ran: its settings under the state folder systemd keeps
# for a dynamic user, and the link to it.
[ -d /var/lib/private ] && state_made=yes || state_made=with-private
mkdir -p -m 700 /var/lib/private
mkdir -p /var/lib/private/kobix-server/KOBIXServer
echo '{}' >/var/lib/private/kobix-server/KOBIXServer/settings.json
ln -s private/kobix-server /var/lib/kobix-server

dpkg_locked -r kobix-server >"$scratch/remove.log" || fail "dpkg -r: $(cat "$scratch/remove.log")"
[ ! -e /usr/bin/kobix-serverd ] && [ ! -e /usr/bin/kobix-server ] || fail "dpkg -r left a program"
[ -f /var/lib/kobix-server/KOBIXServer/settings.json ] || fail "dpkg -r removed the service's state"
[ "$(dpkg-query -W -f='${Status}' kobix-server)" = "deinstall ok config-files" ] ||
  fail "status after dpkg -r: $(dpkg-query -W -f='${Status}' kobix-server)"

dpkg_locked -P kobix-server >"$scratch/purge.log" || fail "dpkg -P: $(cat "$scratch/purge.log")"
installed=
[ ! -e /var/lib/kobix-server ] && [ ! -e /var/lib/private/kobix-server ] || fail "dpkg -P left the service's state"
if [ "$state_made" = "with-private" ]; then rmdir /var/lib/private; fi
state_made=
file_list >"$scratch/after"
if ! diff "$scratch/before" "$scratch/after" >"$scratch/diff"; then
  fail "the file system differs after dpkg -P: $(cat "$scratch/diff")"
fi
dpkg-query -W kobix-server >/dev/null 2>&1 && fail "dpkg still knows kobix-server after dpkg -P"
echo "dpkg -r kept the service's state, dpkg -P left nothing behind"
