#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the files, validates
# the desktop entry and the metainfo, builds the Debian package and unpacks
# it, and runs the installed copy as a normal user: its settings must land in
# the XDG config folder and closing must succeed.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1; src=$2
tmp=$(mktemp -d); trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vistrel share/applications/io.github.vistrel.Vistrel.desktop \
         share/metainfo/io.github.vistrel.Vistrel.metainfo.xml share/man/man1/vistrel.1 \
         share/icons/hicolor/16x16/apps/vistrel.png share/icons/hicolor/32x32/apps/vistrel.png \
         share/icons/hicolor/256x256/apps/vistrel.png; do
  [ -s "$prefix/$f" ] || fail "installed file missing: $f"
done
desktop-file-validate "$prefix/share/applications/io.github.vistrel.Vistrel.desktop" || fail "desktop entry"
grep -qx 'Exec=vistrel %F' "$prefix/share/applications/io.github.vistrel.Vistrel.desktop" || fail "Exec line"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/io.github.vistrel.Vistrel.metainfo.xml" \
  || fail "metainfo"
man -l "$prefix/share/man/man1/vistrel.1" >/dev/null 2>&1 || groff -man -Tutf8 "$prefix/share/man/man1/vistrel.1" >/dev/null \
  || fail "manual page"

# The Debian package, unpacked into a clean folder.
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
deb=$(ls -t "$build"/vistrel_*.deb | head -n1)
info=$(dpkg-deb --info "$deb")
grep -q 'Depends:.*libqt6widgets6' <<<"$info" || fail "package dependencies: $info"
dpkg -x "$deb" "$tmp/deb"
for f in usr/bin/vistrel usr/share/applications/io.github.vistrel.Vistrel.desktop usr/share/man/man1/vistrel.1 \
         usr/share/icons/hicolor/48x48/apps/vistrel.png; do
  [ -s "$tmp/deb/$f" ] || fail "package lacks $f"
done

# The installed copy, run as a user who cannot write its folder.
home=$tmp/home; mkdir -p "$home"
pic=$tmp/pic.bmp
convert -size 120x80 xc:orange "BMP3:$pic"
chmod 755 "$tmp" "$pic"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  chmod a-w "$prefix/bin"
  as_user=()
fi
d=150; while [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d+1)); done
Xvfb ":$d" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 100); do DISPLAY=":$d" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"${as_user[@]}" env -i DISPLAY=":$d" HOME="$home" PATH=/usr/bin:/bin "$prefix/bin/vistrel" "$pic" /L=30 /T=40 &
app=$!
win=""
for _ in $(seq 100); do
  win=$(DISPLAY=":$d" xdotool search --onlyvisible --pid $app 2>/dev/null | head -n1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "installed program shows no window"
for _ in $(seq 20); do
  DISPLAY=":$d" xdotool windowfocus --sync "$win" 2>/dev/null && DISPLAY=":$d" xdotool key q 2>/dev/null
  for _ in $(seq 10); do kill -0 $app 2>/dev/null || break 2; sleep 0.1; done
done
for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
kill -0 $app 2>/dev/null && { kill $app; fail "installed program did not close on q"; }
ini=$home/.config/vistrel/vistrel.ini
[ -f "$ini" ] || fail "no settings file at $ini"
grep -q $'^Left=30\r$' "$ini" && grep -q $'^Top=40\r$' "$ini" || fail "position not stored: $(cat "$ini")"
[ ! -e "$prefix/bin/vistrel.ini" ] || fail "settings written beside the installed executable"
echo "install test passed"
