#!/usr/bin/env bash
# Installs what is missing, builds, and opens the demo slideshow, or the
# pictures and switches given: ./run.sh [pictures and switches]
# Without a display it runs in a virtual X server for a few seconds and
# saves a screenshot as build/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vistrel_install_missing
vistrel_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

args=("$@")
[ ${#args[@]} -gt 0 ] || args=("/D=$PWD/examples/demo.dat")

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/vistrel "${args[@]}"
fi

d=99; while [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d+1)); done
Xvfb ":$d" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=":$d"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
build/vistrel "${args[@]}" & app=$!
sleep 3
import -window root build/screenshot.png
kill $app 2>/dev/null || true
echo "No display here: ran Vistrel in a virtual X server and saved build/screenshot.png"
