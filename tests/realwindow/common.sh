# Shared by the real-window tests: a private X server (and window manager),
# bounded polls, the failure report and the pictures. Sourced after the
# caller has set `mode` (openbox or none).

# Without the tools the test cannot run: exit 77, which ctest counts as skipped.
tools="Xvfb xdotool xwininfo xprop python3"
[ "$mode" = openbox ] && tools="$tools openbox"
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "SKIP: missing tool: $tool" >&2; exit 77; }
done

tmp=$(mktemp -d)
xvfb_pid= wm_pid= app_pid=
cleanup() {
    # Only the processes this script started, by their ids.
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL [$mode] $(basename "$0"): $*" >&2
    if [ -n "${app_pid}" ] && [ -s "$tmp/vistrel.log" ]; then
        echo "--- vistrel output:" >&2
        cat "$tmp/vistrel.log" >&2
    fi
    exit 1
}

# poll SECONDS COMMAND...: runs the command until it succeeds, at most that long.
poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    while :; do
        "$@" && return 0
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

# --- the X server -----------------------------------------------------------
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
poll 20 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(tr -dc 0-9 <"$tmp/display")"
poll 20 xwininfo -root >/dev/null 2>&1 || fail "X server $DISPLAY does not answer"

export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ "$mode" = openbox ]; then
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
    poll 20 wm_ready || fail "openbox did not start: $(cat "$tmp/openbox.log")"
else
    wm_ready && fail "a window manager is running on the private server"
fi

# make_bmps: red.bmp (300 × 200) and blue.bmp (200 × 100) in $tmp.
make_bmps() {
    python3 - "$tmp" <<'PYTHON' || fail "cannot write the pictures"
import struct, sys
def bmp(path, w, h, bgr):
    row = bgr * w
    pad = (4 - len(row) % 4) % 4
    pixels = (row + b"\x00" * pad) * h
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(path, "wb").write(header + info + pixels)
bmp(sys.argv[1] + "/red.bmp", 300, 200, b"\x00\x00\xff")
bmp(sys.argv[1] + "/blue.bmp", 200, 100, b"\xff\x00\x00")
PYTHON
}

# start_vistrel BUILT: runs a copy of the program beside $tmp/vistrel.ini.
start_vistrel() {
    cp "$1" "$tmp/vistrel" || fail "cannot copy $1"
    (unset WAYLAND_DISPLAY QT_QPA_PLATFORM; exec env QT_QPA_PLATFORM=xcb "$tmp/vistrel") >"$tmp/vistrel.log" 2>&1 &
    app_pid=$!
}

# find_window NAME: sets wid to the visible window of that exact name.
find_window() {
    wid=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$wid" ]
}

# start_two_pictures BUILT: the program with red.bmp and blue.bmp listed in its
# settings file, titled red and blue, at 100,150; waits for its window (wid).
start_two_pictures() {
    make_bmps
    printf '[List]\r\nNumber=2\r\n1=%s\r\n2=%s\r\n[Comment]\r\n1=red\r\n2=blue\r\n[Position]\r\nLeft=100\r\nTop=150\r\n' \
        "$tmp/red.bmp" "$tmp/blue.bmp" >"$tmp/vistrel.ini"
    start_vistrel "$1"
    poll 30 find_window Vistrel || fail "no visible window named Vistrel"
}
