#!/usr/bin/env bash
# End to end: on a large canvas, starts "Generate output" in the real app,
# clicks Cancel while the step runs in the background and checks that the
# view still shows the image it showed before; then runs the step to its end
# and checks that it does change the view.
# Usage: e2e_cancel.sh MORVEX_EXECUTABLE E2E_PROBE_EXECUTABLE
set -euo pipefail
MORVEX_APP=$1
MORVEX_PROBE=$2
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

[ -n "${DISPLAY:-}" ] || morvex_fail "no X display; run under xvfb-run"
morvex_tempdir work

# A step that runs in the background adds its name to the window's title.
morvex_title() { xdotool getwindowname "$MORVEX_WID"; }
morvex_busy() { [[ "$(morvex_title)" == *" – "* ]]; }
morvex_idle() { ! morvex_busy; }

# The whole view, as the screen shows it.
morvex_grab_view() {
    local left top right bottom
    read -r left top <<<"${CENTRE[widgetImageTopLeft]}"
    read -r right bottom <<<"${CENTRE[widgetImageBottomRight]}"
    "$MORVEX_PROBE" grab "$1" "$left" "$top" "$((right - left + 1))" "$((bottom - top + 1))" \
        || morvex_fail "cannot grab the screen"
}

morvex_view_differs() {
    morvex_grab_view "$work/now.png"
    ! cmp -s "$1" "$work/now.png"
}

# Leaves a size box with Tab, which makes a new canvas of the new size, and
# waits for that canvas to be shown and the window to be idle again.
morvex_resize() {
    morvex_grab_view "$work/old-canvas.png"
    morvex_enter "$1" "$2"
    xdotool key Tab
    morvex_wait_for "the new canvas" morvex_view_differs "$work/old-canvas.png"
    morvex_wait_for "the window to be idle" morvex_idle
}

morvex_start

morvex_resize spinWidth 12000
morvex_resize spinHeight 12000

# Radius 1 with the gaps filled keeps "Generate output" busy for seconds.
morvex_click tabStep2
morvex_enter spinRadius 1
morvex_click checkFillGaps
morvex_wait_for "the window to settle" morvex_idle
morvex_grab_view "$work/before.png"

morvex_click buttonGenOutput
morvex_wait_for "Generate output to run in the background" morvex_busy
morvex_click buttonCancel
morvex_wait_for "the cancelled step to end" morvex_idle
morvex_grab_view "$work/cancelled.png"
cmp -s "$work/before.png" "$work/cancelled.png" \
    || morvex_fail "the view changed although Generate output was cancelled"

morvex_click buttonGenOutput
morvex_wait_for "Generate output to start" morvex_busy
morvex_wait_for "Generate output to finish" morvex_idle
morvex_grab_view "$work/output.png"
if cmp -s "$work/before.png" "$work/output.png"; then
    morvex_fail "the finished Generate output did not change the view"
fi
echo "PASS: a cancelled Generate output left the view as it was"
