#!/usr/bin/env bash
# The real window on a private X server: placed from the settings file,
# borderless, dragged with the mouse anywhere on the picture, and closed with
# "q", which stores where it was left.
#
#   drag_and_close.sh VISTREL openbox   with a window manager (system move)
#   drag_and_close.sh VISTREL none      without one (the window follows the
#                                       pointer by hand)
#
# It starts and stops its own Xvfb (on a display number the server picks
# itself) and, when asked, its own openbox. Every wait is a bounded poll.
set -u

vistrel_built=${1:?usage: drag_and_close.sh VISTREL openbox|none}
mode=${2:?usage: drag_and_close.sh VISTREL openbox|none}
case "$mode" in openbox | none) ;; *) echo "unknown mode $mode" >&2; exit 2 ;; esac
. "$(dirname "$0")/common.sh"

# --- the program beside its settings file -----------------------------------
start_two_pictures "$vistrel_built"

# geometry: sets gx gy gw gh from the window's absolute place on the screen.
geometry() {
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    gx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    gy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    gw=$(sed -n 's/^ *Width: *//p' <<<"$info")
    gh=$(sed -n 's/^ *Height: *//p' <<<"$info")
    [ -n "$gx" ] && [ -n "$gy" ] && [ -n "$gw" ] && [ -n "$gh" ]
}
window_is() { geometry "$wid" && [ "$gx $gy $gw $gh" = "$1" ]; }

poll 10 window_is "100 150 300 200" || fail "window at ${gx:-?},${gy:-?} size ${gw:-?}x${gh:-?}, wanted 300x200 at 100,150"

# Borderless: the window manager's frame around it (if any) is the window itself.
parent=$(xwininfo -tree -id "$wid" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
if [ "$mode" = openbox ]; then
    [ -n "$parent" ] && [ "$parent" != "$root" ] || fail "openbox did not manage the window"
    frame_ok() { geometry "$parent" && [ "$gx $gy $gw $gh" = "100 150 300 200" ]; }
    poll 10 frame_ok || fail "the frame is ${gw:-?}x${gh:-?} at ${gx:-?},${gy:-?}: the window has a border or title"
    extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null)
    grep -q '= 0, 0, 0, 0' <<<"$extents" || fail "frame extents: $extents"
else
    [ "$parent" = "$root" ] || fail "the window is not a child of the root window"
fi

# The picture on screen, when ImageMagick is there to look: shows COLOUR.
shows() {
    command -v import >/dev/null && command -v convert >/dev/null || return 0
    local pixel
    pixel=$(import -window "$wid" png:- 2>/dev/null | convert png:- -format '%[pixel:p{50,50}]' info: 2>/dev/null)
    case "$1:$pixel" in red:red | "red:srgb(255,0,0)" | blue:blue | "blue:srgb(0,0,255)") return 0 ;; *) return 1 ;; esac
}
poll 10 shows red || fail "the first picture is not shown"

# --- the drag ------------------------------------------------------------------
# Press at 40,30 inside the window; the window must follow the pointer. Under a
# window manager the system move takes over once the pointer has moved a few
# pixels, anchored where that happened; `lag` measures that anchor.
px=140 py=180
xdotool mousemove --sync "$px" "$py" || fail "mousemove"
xdotool mousedown 1 || fail "mousedown"
dx=0
moved_at_all() { geometry "$wid" && [ "$gx $gy" != "100 150" ]; }
while :; do
    dx=$((dx + 3))
    xdotool mousemove --sync $((px + dx)) "$py" || fail "mousemove"
    poll 1 moved_at_all && break
    [ "$dx" -ge 60 ] && fail "the window did not move while dragged by $dx pixels"
done
# Let events still queued land before measuring: the place must hold still
# for a few reads in a row.
settled() {
    local last= same=0 now
    local deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
        geometry "$wid" || return 1
        now="$gx $gy"
        if [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 3 ] && return 0
        else
            same=0 last=$now
        fi
        sleep 0.1
    done
    return 1
}
settled || fail "the window keeps moving with the pointer at rest"
lag=$((dx - (gx - 100)))
[ "$((gy - 150))" -eq 0 ] || fail "moved vertically by $((gy - 150)) on a horizontal drag"
[ "$lag" -ge 0 ] && [ "$lag" -le 30 ] || fail "the window moved by $((gx - 100)) for a drag of $dx"
[ "$mode" = none ] && [ "$lag" -ne 0 ] && fail "moving by hand lags $lag pixels behind the pointer"
echo "[$mode] drag started; the window lags the pointer by $lag px"

# The rest of the drag, in steps, both ways.
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((px + dx + step * 12)) $((py + step * 9)) || fail "mousemove"
done
final_dx=$((dx + 120 - lag)) final_dy=90
want="$((100 + final_dx)) $((150 + final_dy)) 300 200"
poll 10 window_is "$want" || fail "after the drag the window is at $gx,$gy (${gw}x$gh), wanted $want"
xdotool mouseup 1 || fail "mouseup"
poll 5 window_is "$want" || fail "after the release the window is at $gx,$gy, wanted $want"
# The drag ended: moving the pointer no longer moves the window.
xdotool mousemove --sync $((px + dx + 140)) $((py + 100)) || fail "mousemove"
xdotool mousemove --sync $((px + dx + 150)) $((py + 110)) || fail "mousemove"
window_is "$want" || fail "the window still follows the pointer after the release: $gx,$gy"
read -r left top _ <<<"$want"

# A left double-click steps to the next picture; the window keeps its place.
xdotool click --repeat 2 --delay 60 1 || fail "double-click"
poll 10 window_is "$left $top 200 100" || fail "after a double-click the window is ${gw}x$gh at $gx,$gy, wanted 200x100 at $left,$top"
poll 10 shows blue || fail "the second picture is not shown"

# --- q closes and stores the position ------------------------------------------
# The window must still be the one the drag moved; make it the focus for the key.
kill -0 "$app_pid" 2>/dev/null || fail "vistrel exited during the drag"
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; }
if [ "$mode" = openbox ]; then
    xdotool windowactivate "$wid" >/dev/null 2>&1
else
    xdotool windowfocus "$wid" >/dev/null 2>&1
fi
poll 5 focused || fail "the window does not take the keyboard focus"
xdotool key q || fail "key q"
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
poll 10 exited || fail "vistrel is still running after q"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "vistrel exited with status $status"

stored=$(tr -d '\r' <"$tmp/vistrel.ini")
grep -qx "Left=$left" <<<"$stored" && grep -qx "Top=$top" <<<"$stored" ||
    fail "the settings file holds $(grep -E '^(Left|Top)=' <<<"$stored" | tr '\n' ' '), wanted Left=$left Top=$top"
[ "$(grep -c '^\[Position\]' <<<"$stored")" -eq 1 ] || fail "the settings file has the Position section twice"
grep -qx "1=$tmp/red.bmp" <<<"$stored" && grep -qx "2=$tmp/blue.bmp" <<<"$stored" ||
    fail "the list was lost from the settings file"
echo "PASS [$mode]: moved to $left,$top and stored there"
