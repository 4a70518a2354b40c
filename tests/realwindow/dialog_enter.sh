#!/usr/bin/env bash
# The settings dialog on a private X server with a window manager: a right
# press on the picture opens it, Enter closes it with Close, and the settings
# file then holds the list, interval and auto-play switch.
#   dialog_enter.sh VISTREL
set -u
vistrel_built=${1:?usage: dialog_enter.sh VISTREL}
mode=openbox
. "$(dirname "$0")/common.sh"

# No Misc keys yet: Close must write them from the dialog (interval box 0).
start_two_pictures "$vistrel_built"
main=$wid

# A right press on the picture opens the dialog at once.
xdotool mousemove --sync 150 200 || fail "mousemove"
xdotool mousedown 3 || fail "mousedown"
dialog_open() { find_window 'Vistrel 設定画面 - '; }
poll 10 dialog_open || fail "no settings dialog after a right press"
xdotool mouseup 3
[ "$wid" != "$main" ] || fail "the dialog is the main window"
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; }
xdotool windowactivate "$wid" >/dev/null 2>&1
poll 5 focused || fail "the dialog does not take the keyboard focus"

# Enter with the focus on the list presses Close: the dialog goes away and
# the file gains the interval and auto-play keys.
xdotool key Return || fail "key Return"
dialog_gone() { ! find_window 'Vistrel 設定画面 - '; }
poll 10 dialog_gone || fail "the dialog is still open after Enter"
written() {
    stored=$(tr -d '\r' <"$tmp/vistrel.ini")
    grep -qx 'Timer=0' <<<"$stored" && grep -qx 'AutoPlay=0' <<<"$stored"
}
poll 5 written || fail "the settings file was not written: $(tr -d '\r' <"$tmp/vistrel.ini" | tr '\n' ' ')"
grep -qx 'Number=2' <<<"$stored" && grep -qx "1=$tmp/red.bmp" <<<"$stored" && grep -qx '2=blue' <<<"$stored" ||
    fail "the list was not stored: $(tr '\n' ' ' <<<"$stored")"
kill -0 "$app_pid" 2>/dev/null || fail "vistrel ended after Close"
echo "PASS: right press opened the dialog, Enter stored the settings"
