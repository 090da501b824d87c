#!/usr/bin/env bash
# The Debian package holds what an installation needs, in Debian's places, with the dependencies
# and the post-installation step, and lintian finds no error in it.
# Usage: contents.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
arch=$(dpkg --print-architecture)
deb=$build/package/kobix-server_${version}_${arch}.deb
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/kobix-server /usr/bin/kobix-serverd \
  /usr/share/applications/kobix-server.desktop \
  /usr/share/icons/hicolor/scalable/apps/kobix-server.svg /usr/share/icons/hicolor/48x48/apps/kobix-server.png \
  /usr/share/icons/hicolor/256x256/apps/kobix-server.png \
  /usr/share/metainfo/com.brantix.kobix_server.metainfo.xml \
  /usr/share/man/man1/kobix-server.1.gz /usr/share/man/man1/kobix-serverd.1.gz \
  /usr/lib/systemd/system/kobix-serverd.service /usr/lib/systemd/user/kobix-serverd.service \
  /usr/share/doc/kobix-server/copyright /usr/share/doc/kobix-server/changelog.gz; do
  grep -qx "$path" <<<"$listing" || fail "$path is missing"
done

depends=$(dpkg-deb -f "$deb" Depends)
for needed in "fonts-nanum | fonts-noto-cjk" qt6-translations-l10n libcap2-bin libqt6widgets6 libc6; do
  grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -e "$deb" "$scratch/control"
grep -q 'setcap cap_net_bind_service=+ep' "$scratch/control/postinst" || fail "postinst sets no capability"
[ -x "$scratch/control/postinst" ] || fail "postinst is not executable"

dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/kobix-server.desktop" || fail "desktop entry"
appstreamcli validate --no-net --explain "$scratch/root/usr/share/metainfo/com.brantix.kobix_server.metainfo.xml" || fail "metainfo"
unit=$scratch/root/usr/lib/systemd/system/kobix-serverd.service
for line in AmbientCapabilities=CAP_NET_BIND_SERVICE DynamicUser=yes User=kobix-server ExecReload=; do
  grep -q "^$line" "$unit" || fail "system unit lacks $line"
done
zcat "$scratch/root/usr/share/man/man1/kobix-serverd.1.gz" | grep -q 'SIGHUP' || fail "man page"

# lintian: warnings are reported, errors fail the test.
report=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$report"
if grep -q '^E:' <<<"$report"; then fail "lintian reports errors"; fi
echo "package contents OK"
