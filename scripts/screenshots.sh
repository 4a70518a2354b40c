#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb with a window manager: the demo
# slideshow's picture window (docs/screenshot.png) and its settings dialog
# (docs/settings.png). Run after a build: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/vistrel ] || { echo "build first (./run.sh or ./test.sh)"; exit 1; }
mkdir -p docs
tmp=$(mktemp -d)
d=130; while [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d+1)); done
Xvfb ":$d" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill ${app:-} $wm $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
export DISPLAY=":$d"; unset WAYLAND_DISPLAY
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5
xsetroot -solid '#3a6ea5' 2>/dev/null || true

# A copy of the program, so its settings file stays out of the build.
cp build/vistrel "$tmp/vistrel"
"$tmp/vistrel" "/D=$PWD/examples/demo.dat" /A- /L=60 /T=60 & app=$!
win=""
for _ in $(seq 100); do win=$(xdotool search --onlyvisible --name '^Vistrel$' 2>/dev/null | head -n1) && [ -n "$win" ] && break; sleep 0.1; done
[ -n "$win" ] || { echo "no window"; exit 1; }
sleep 1
import -window root -crop 620x440+0+0 docs/screenshot.png
xdotool mousemove 200 200 click 3
sleep 1.5
import -window root docs/settings.png
echo "saved docs/screenshot.png and docs/settings.png"
