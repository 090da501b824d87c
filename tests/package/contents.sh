#!/usr/bin/env bash
# The Debian package holds what an installation needs, in Debian's places, with the dependencies
# and the maintainer scripts (the capability for port 21, the units stopped and disabled, the
# service's state removed on purge), its programs are built with Debian's hardening flags, and
# lintian finds nothing in it: no error, warning or information tag (pedantic ones are shown).
# Usage: contents.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
arch=$(dpkg --print-architecture)
deb=$build/package/kobix-server_${version}_${arch}.deb
changes=$build/package/kobix-server_${version}_${arch}.changes
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/kobix-server /usr/bin/kobix-serverd \
  /usr/share/applications/kobix-server.desktop \
  /usr/share/icons/hicolor/scalable/apps/kobix-server.svg /usr/share/icons/hicolor/48x48/apps/kobix-server.png \
  /usr/share/icons/hicolor/256x256/apps/kobix-server.png \
  /usr/share/metainfo/com.brantix.kobix_server.metainfo.xml \
  /usr/share/man/man1/kobix-server.1.gz /usr/share/man/man1/kobix-serverd.1.gz \
  /lib/systemd/system/kobix-serverd.service /usr/lib/systemd/user/kobix-serverd.service \
  /usr/share/doc/kobix-server/copyright /usr/share/doc/kobix-server/changelog.gz; do
  grep -qx "$path" <<<"$listing" || fail "$path is missing"
done
# Only what is shipped: no test program, benchmark or build file.
unexpected=$(grep -v -e '/$' -e '^/usr/bin/kobix-server$' -e '^/usr/bin/kobix-serverd$' -e '^/usr/share/' \
  -e '^/lib/systemd/system/kobix-serverd.service$' -e '^/usr/lib/systemd/user/kobix-serverd.service$' <<<"$listing" || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in "fonts-nanum | fonts-noto-cjk" qt6-translations-l10n libcap2-bin libqt6widgets6 libsystemd0 libavahi-client3 libc6; do
  grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -e "$deb" "$scratch/control"
control=$scratch/control
grep -q 'setcap cap_net_bind_service=+ep' "$control/postinst" || fail "postinst sets no capability"
grep -q "deb-systemd-invoke stop 'kobix-serverd.service'" "$control/prerm" || fail "prerm does not stop the service"
grep -q "systemctl --system daemon-reload" "$control/postrm" || fail "postrm does not reload systemd"
grep -q "deb-systemd-helper purge 'kobix-serverd.service'" "$control/postrm" || fail "postrm does not disable the unit on purge"
grep -q "rm -rf /var/lib/kobix-server /var/lib/private/kobix-server" "$control/postrm" || fail "purge keeps the service's state"
grep -q "deb-systemd-helper enable" "$control/postinst" && ! grep -q "was-enabled" "$control/postinst" &&
  fail "postinst enables the service on a first installation"
for script in postinst postrm prerm; do [ -x "$control/$script" ] || fail "$script is not executable"; done

dpkg-deb -x "$deb" "$scratch/root"
desktop-file-validate "$scratch/root/usr/share/applications/kobix-server.desktop" || fail "desktop entry"
appstreamcli validate --no-net --explain "$scratch/root/usr/share/metainfo/com.brantix.kobix_server.metainfo.xml" || fail "metainfo"
grep -q "<release version=\"$version\"" "$scratch/root/usr/share/metainfo/com.brantix.kobix_server.metainfo.xml" ||
  fail "the metainfo names no release $version"
unit=$scratch/root/lib/systemd/system/kobix-serverd.service
for line in Type=notify AmbientCapabilities=CAP_NET_BIND_SERVICE DynamicUser=yes User=kobix-server ExecReload=; do
  grep -q "^$line" "$unit" || fail "system unit lacks $line"
done
grep -q "^Type=notify" "$scratch/root/usr/lib/systemd/user/kobix-serverd.service" || fail "user unit is not Type=notify"
zcat "$scratch/root/usr/share/man/man1/kobix-serverd.1.gz" | grep -q 'SIGHUP' || fail "man page"

# Debian's hardening: every program position-independent, bound at once, with read-only relocations
# and fortified C library calls.
for program in kobix-server kobix-serverd; do
  file=$scratch/root/usr/bin/$program
  grep -q 'FLAGS_1.*NOW.*PIE' <<<"$(readelf -d "$file")" || fail "$program is not a PIE bound at once"
  grep -q GNU_RELRO <<<"$(readelf -lW "$file")" || fail "$program has no read-only relocations"
  grep -q '__[a-z]*_chk@' <<<"$(readelf --dyn-syms -W "$file")" || fail "$program calls no fortified function"
done

# An override that has nothing left to silence (the spelling one depends on the compiler's code)
# is no fault of the package.
report=$(lintian --display-info --pedantic --tag-display-limit 0 "$changes" 2>&1 | grep -v "running with root privileges" || true)
echo "$report"
faults=$(grep -E '^[EWI]: ' <<<"$report" | grep -v ' unused-override ' || true)
[ -z "$faults" ] || fail "lintian: $faults"
echo "package contents OK"
