#!/usr/bin/env bash
# Makes the README's screenshots: the window maximized on a virtual screen
# under a small window manager (openbox), driven by mouse clicks and keys as
# a user would, grabbed by the probe with Qt. On a 1920 x 1080 screen:
#   docs/step1.png  the first step, every value in full
#   docs/step2.png  the output with the damage of an applied grid tinted
#   docs/zoom.png   the same zoomed in around the middle, the points shown
#   docs/step3.png  the repaired final image and the third step
# and on a 1920 x 1080 screen and a 1280 x 720 one (SIZE: 1920 or 1280):
#   docs/selector-SIZE.png  "Partial": the selector faintly under the canvas
#   docs/message-SIZE.png   a message too long for its line, elided, and the
#                           list of recent messages that "Details" opens
#   docs/photo-SIZE.png     a repaired photo and its status line
# and restoring a photo on both screens (SCREEN: 1920x1080 or 1280x720):
# docs/restore-mark-SCREEN.png (strokes over the writing on it, tinted),
# docs/restore-compare-SCREEN.png (before and after, split) and
# docs/restore-repaired-SCREEN.png (the repaired photo).
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: builds build/ first)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -z "${MORVEX_SCREENSHOT_DISPLAY:-}" ]; then
    if [ $# -ge 1 ]; then
        build=$(cd "$1" && pwd)
    else
        source "$ROOT/scripts/setup.sh"
        morvex_install_packages
        morvex_build "$MORVEX_BUILD" -DCMAKE_BUILD_TYPE=Release
        build=$MORVEX_BUILD
    fi
    for screen in 1920x1080 1280x720; do
        MORVEX_SCREENSHOT_DISPLAY=$screen xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$build"
    done
    exit 0
fi
SHOT_SCREEN=$MORVEX_SCREENSHOT_DISPLAY
SUFFIX=${SHOT_SCREEN%%x*}

MORVEX_APP=$1/src/app/morvex
MORVEX_PROBE=$1/tests/e2e_probe
source "$ROOT/tests/e2e_common.sh"
morvex_tempdir shots

# The window manager first, so that the window opens maximized in a frame
# as on a desktop; openbox touches a file once it manages the screen. Its
# own settings go to a folder of its own.
morvex_tempdir wmconfig
XDG_CONFIG_HOME=$wmconfig openbox --startup "touch $shots/wm-ready" &
WM_PID=$!
stop_wm_and_clean_up() {
    local status=$?
    kill "$WM_PID" 2>/dev/null || true
    (exit "$status")
    morvex_cleanup
}
trap stop_wm_and_clean_up EXIT
morvex_wait_for "the window manager" test -e "$shots/wm-ready"

grab() {
    "$MORVEX_PROBE" grab "$1" "$MORVEX_X" "$MORVEX_Y" "$MORVEX_W" "$MORVEX_H"
}

# The popup opens only once the app has handled every earlier click, so
# opening and closing it waits for the step to finish.
wait_until_idle() {
    morvex_click comboDistortion
    morvex_wait_for "the distortion list" morvex_popup_open
    xdotool key Escape
    morvex_wait_for "the distortion list to close" morvex_popup_closed
}

screen_changed_and_settled() {
    grab "$shots/now.png"
    if ! cmp -s "$shots/now.png" "$shots/before.png" && cmp -s "$shots/now.png" "$shots/last.png"; then
        return 0
    fi
    cp "$shots/now.png" "$shots/last.png"
    return 1
}

# Runs a command (a click, keys) and waits until the window shows the change.
and_settle() {
    grab "$shots/before.png"
    cp "$shots/before.png" "$shots/last.png"
    "$@"
    morvex_wait_for "the window to change" screen_changed_and_settled
}

zoom_in_at_view_centre() {
    # shellcheck disable=SC2086
    xdotool mousemove --sync ${CENTRE[viewCentre]}
    xdotool keydown ctrl
    local notch
    for notch in 1 2 3; do
        xdotool click 4
    done
    xdotool keyup ctrl
}

# Enter in a size box: the canvas of that size is made, or refused.
enter_size() {
    morvex_enter "$1" "$2"
    and_settle xdotool key Return
}

steps() {
    # A fixed seed, so that every run shows the same pictures.
    and_settle morvex_click checkFixedSeed
    morvex_enter spinSeed 2026
    and_settle morvex_click buttonGenInput
    grab "$ROOT/docs/step1.png"

    morvex_generate_output
    morvex_choose_grid
    morvex_enter spinOptionsX 4
    morvex_enter spinOptionsY 3
    morvex_click buttonApply
    wait_until_idle
    grab "$ROOT/docs/step2.png"

    and_settle morvex_click checkHighlight
    and_settle zoom_in_at_view_centre
    grab "$ROOT/docs/zoom.png"
    and_settle morvex_click checkHighlight
    and_settle morvex_click buttonFit

    # The restore group lies above the button, which the column's fold
    # hides even at 1080 pixels: its key instead.
    and_settle xdotool key ctrl+shift+r
    morvex_step_done
    and_settle morvex_click tabStep3
    grab "$ROOT/docs/step3.png"
}

status_shots() {
    "$MORVEX_PROBE" selector "$shots/selector.png" 800 600
    "$MORVEX_PROBE" landscape "$shots/landscape.png" 960 640

    # "Partial" with a selector chosen, before a colour is picked in it.
    morvex_click radioPartial
    and_settle morvex_answer_dialog "Select selector" "$shots/selector.png"
    grab "$ROOT/docs/selector-$SUFFIX.png"
    and_settle morvex_click radioAll

    # The longest message there is: a canvas that memory cannot hold, which
    # a canvas one pixel high leads to without making a large one first.
    enter_size spinHeight 1
    enter_size spinWidth 50000
    enter_size spinHeight 50000
    morvex_click buttonMessages
    morvex_wait_for "the list of messages" morvex_popup_open
    sleep 0.5
    grab "$ROOT/docs/message-$SUFFIX.png"
    xdotool key Escape
    morvex_wait_for "the list of messages to close" morvex_popup_closed
    enter_size spinHeight 600
    enter_size spinWidth 800

    # A photo repaired as it opens (the smooth repair) under a grid. On
    # a low screen the buttons lie below the column's fold: Tab scrolls the
    # column to the box it reaches, and the steps have their shortcuts.
    morvex_click buttonOpenImage
    and_settle morvex_answer_dialog "Open image" "$shots/landscape.png"
    morvex_click tabStep2
    morvex_choose_grid
    morvex_enter spinOptionsX 5
    xdotool key Tab ctrl+a
    xdotool type 4
    # The column has scrolled: the steps are waited for by the window's
    # title, not by the list box.
    and_settle xdotool key ctrl+t
    morvex_step_done
    and_settle xdotool key ctrl+shift+r
    morvex_step_done
    grab "$ROOT/docs/photo-$SUFFIX.png"
}

# Restoring a photo: two strokes over the writing, the repair, before and
# after side by side, the repaired photo.
restore_shots() {
    if [ -n "$MORVEX_PID" ]; then
        kill "$MORVEX_PID"
        wait "$MORVEX_PID" 2>/dev/null || true
        MORVEX_PID=
    fi
    "$MORVEX_PROBE" photo "$shots/photo.png" 480 360
    morvex_start
    # The keys, as on a low screen the buttons may be scrolled out of sight.
    xdotool key ctrl+o
    morvex_answer_dialog "Open image" "$shots/photo.png"
    morvex_step_done
    # The marking tools are on the second tab; a photo opened from the
    # first leaves the tab as it is.
    and_settle morvex_click tabStep2
    xdotool key ctrl+f
    # The restore group in sight in the column of controls: the wheel over
    # a button scrolls the column (over the tabs it would change the tab).
    # shellcheck disable=SC2086
    xdotool mousemove --sync ${CENTRE[buttonGenOutput]}
    xdotool click 5 click 5 click 5 click 5 click 5 click 5 click 5 click 5
    # The photo fills the view's height or width, centred: its pixels map to
    # the screen by the zoom the probe cannot know, so the strokes follow
    # the writing by its place in the view instead.
    local left top right bottom
    read -r left top < <(echo "${CENTRE[widgetImageTopLeft]}")
    read -r right bottom < <(echo "${CENTRE[widgetImageBottomRight]}")
    local cx=$(((left + right) / 2)) cy=$(((top + bottom) / 2))
    local w=$((right - left)) h=$((bottom - top))
    local scale_w=$((w * 1000 / 480)) scale_h=$((h * 1000 / 360))
    local scale=$((scale_w < scale_h ? scale_w : scale_h))
    local x0=$((cx - 240 * scale / 1000)) y0=$((cy - 180 * scale / 1000))
    local row=$((y0 + 122 * scale / 1000))
    morvex_drag "$((x0 + 50 * scale / 1000)) $row" "$((x0 + 150 * scale / 1000)) $row" "$((x0 + 240 * scale / 1000)) $row"
    morvex_drag "$((x0 + 230 * scale / 1000)) $row" "$((x0 + 340 * scale / 1000)) $row" "$((x0 + 425 * scale / 1000)) $row"
    # The outline of the brush where the stroke ended.
    xdotool mousemove --sync "$((x0 + 300 * scale / 1000))" "$((row + 40))"
    sleep 0.5
    grab "$ROOT/docs/restore-mark-$SHOT_SCREEN.png"
    xdotool key ctrl+shift+r
    morvex_step_done
    and_settle xdotool key c
    xdotool mousemove --sync "$cx" "$cy" mousedown 1 mousemove --sync "$((cx - 60))" "$cy" mouseup 1
    sleep 0.5
    grab "$ROOT/docs/restore-compare-$SHOT_SCREEN.png"
    and_settle xdotool key r
    grab "$ROOT/docs/restore-repaired-$SHOT_SCREEN.png"
}

morvex_start
if [ "$SUFFIX" = 1920 ]; then
    steps
    # "New image" goes back to the first step for the next pictures.
    and_settle morvex_click buttonRestart
fi
status_shots
restore_shots

echo "Screenshots at $SHOT_SCREEN written to $ROOT/docs"
