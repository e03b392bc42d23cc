# Shared by tests/e2e_app.sh and scripts/screenshots.sh: start the real app on
# the current X display and click through it with xdotool. Sourced, not run.
# Needs MORVEX_APP and MORVEX_PROBE set to the two executables.

# Seconds to wait for a window, a popup or a file before giving up.
MORVEX_WAIT=${MORVEX_WAIT:-120}

# On every exit, passed or failed: end the app if it was started and remove
# the folders that morvex_tempdir made.
MORVEX_PID=
MORVEX_TEMP_DIRS=()
morvex_cleanup() {
    local status=$?
    if [ -n "$MORVEX_PID" ]; then
        kill "$MORVEX_PID" 2>/dev/null || true
        wait "$MORVEX_PID" 2>/dev/null || true
    fi
    if [ ${#MORVEX_TEMP_DIRS[@]} -gt 0 ]; then
        rm -rf "${MORVEX_TEMP_DIRS[@]}"
    fi
    exit "$status"
}
trap morvex_cleanup EXIT

# morvex_tempdir VAR: makes a temporary folder, removed on exit, and puts
# its name in VAR.
morvex_tempdir() {
    local dir
    dir=$(mktemp -d)
    MORVEX_TEMP_DIRS+=("$dir")
    printf -v "$1" '%s' "$dir"
}

morvex_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# True once the main window has kept the same place and size over the last
# few calls: a window manager may still move and maximize it after it appears.
MORVEX_LAST_GEOMETRY=
MORVEX_SAME_GEOMETRY=0
morvex_geometry_settled() {
    local now
    now=$(xdotool getwindowgeometry --shell "$MORVEX_WID")
    if [ "$now" = "$MORVEX_LAST_GEOMETRY" ]; then
        MORVEX_SAME_GEOMETRY=$((MORVEX_SAME_GEOMETRY + 1))
    else
        MORVEX_LAST_GEOMETRY=$now
        MORVEX_SAME_GEOMETRY=0
    fi
    [ "$MORVEX_SAME_GEOMETRY" -ge 3 ]
}

# Starts the app and learns where its controls are (CENTRE[name]="x y").
# The app and the probe read their settings (such as the width of the
# control column) from a fresh folder, so that both lay the window out alike
# and the user's own settings are neither read nor changed.
morvex_display_answers() { xdotool getmouselocation >/dev/null 2>&1; }
morvex_start() {
    # The virtual display may take a moment after xvfb-run starts the
    # script before it takes connections.
    morvex_wait_for "the X display $DISPLAY to answer" morvex_display_answers
    unset QT_QPA_PLATFORM
    local config
    morvex_tempdir config
    export XDG_CONFIG_HOME=$config
    "$MORVEX_APP" &
    MORVEX_PID=$!
    MORVEX_WID=$(timeout "$MORVEX_WAIT" xdotool search --sync --onlyvisible --name "Morvex v2.0" | head -n 1) \
        || morvex_fail "the main window did not appear"
    morvex_wait_for "the main window to settle" morvex_geometry_settled
    eval "$(xdotool getwindowgeometry --shell "$MORVEX_WID")"
    MORVEX_W=$WIDTH MORVEX_H=$HEIGHT
    # Under a window manager the window sits in a frame, and xdotool gives
    # its place in the frame; xwininfo gives its place on the screen.
    read -r MORVEX_X MORVEX_Y < <(xwininfo -id "$MORVEX_WID" \
        | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
    [ -n "$MORVEX_Y" ] || morvex_fail "xwininfo could not place the main window"
    declare -gA CENTRE
    local name x y
    while read -r name x y; do
        if [ -z "$y" ]; then
            CENTRE[$name]=$x
        else
            CENTRE[$name]="$((MORVEX_X + x)) $((MORVEX_Y + y))"
        fi
    done < <("$MORVEX_PROBE" layout "$MORVEX_W" "$MORVEX_H")
    [ -n "${CENTRE[buttonSaveFinal]:-}" ] || morvex_fail "the probe gave no layout"
}

morvex_click() {
    local where=${CENTRE[$1]:-}
    [ -n "$where" ] || morvex_fail "no position for $1"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $where click 1
}

# Visible windows of the app other than the main window (popups, dialogs).
morvex_other_windows() {
    xdotool search --onlyvisible --pid "$MORVEX_PID" 2>/dev/null | grep -vx "$MORVEX_WID" || true
}

morvex_wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + MORVEX_WAIT))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || morvex_fail "timed out waiting for $what"
        sleep 0.2
    done
}

morvex_popup_open() { [ -n "$(morvex_other_windows)" ]; }
morvex_popup_closed() { [ -z "$(morvex_other_windows)" ]; }

# Opens the distortion list and picks "Grid" from its popup.
morvex_choose_grid() {
    morvex_click comboDistortion
    morvex_wait_for "the distortion list" morvex_popup_open
    local popup
    popup=$(morvex_other_windows | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$popup")"
    xdotool mousemove --sync "$((X + WIDTH / 2))" "$((Y + ${CENTRE[distortionGridInPopup]}))" click 1
    morvex_wait_for "the distortion list to close" morvex_popup_closed
}

# Clicks a save button and types FILE into the app's own file dialog, which
# is titled after the image it saves.
morvex_save() {
    local button=$1 file=$2
    local caption="Save output image"
    [ "$button" = buttonSaveFinal ] && caption="Save final image"
    morvex_click "$button"
    local dialog
    dialog=$(timeout "$MORVEX_WAIT" xdotool search --sync --onlyvisible --name "$caption" | head -n 1) \
        || morvex_fail "the save dialog did not appear"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool type --delay 20 "$file"
    xdotool key Return
    morvex_wait_for "$file" test -s "$file"
    morvex_wait_for "the save dialog to close" morvex_popup_closed
}

# Types FILE into the app's file dialog titled CAPTION, once it shows, and
# waits for it to close.
morvex_answer_dialog() {
    local caption=$1 file=$2
    local dialog
    dialog=$(timeout "$MORVEX_WAIT" xdotool search --sync --onlyvisible --name "$caption" | head -n 1) \
        || morvex_fail "the dialog \"$caption\" did not appear"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool type --delay 20 "$file"
    xdotool key Return
    morvex_wait_for "the dialog \"$caption\" to close" morvex_popup_closed
}

# Drags with the left button held through the screen points given as
# "x y" pairs, in steps, as a hand would.
morvex_drag() {
    # shellcheck disable=SC2086
    xdotool mousemove --sync $1 mousedown 1
    shift
    local point
    for point in "$@"; do
        # shellcheck disable=SC2086
        xdotool mousemove --sync $point
    done
    xdotool mouseup 1
}

# Waits for a step just clicked to end. The app waits up to 100 ms for a step
# before it lets it run in the background, where the step adds its name to
# the window's title and the step controls ignore clicks until it ends.
morvex_no_step() { [[ "$(xdotool getwindowname "$MORVEX_WID")" != *" – "* ]]; }
morvex_step_done() {
    sleep 0.5
    morvex_wait_for "the step to end" morvex_no_step
}

# Runs the three steps: output, a grid distortion, the final image.
morvex_generate_output() {
    morvex_click tabStep2
    morvex_click buttonGenOutput
    morvex_step_done
}

# Replaces the number in a spin box by typing, as a user would.
morvex_enter() {
    morvex_click "$1"
    xdotool key ctrl+a
    xdotool type "$2"
}

morvex_distort_and_finish() {
    morvex_choose_grid
    morvex_enter spinOptionsX 4
    morvex_enter spinOptionsY 3
    morvex_click buttonApply
    morvex_step_done
    morvex_click buttonGenFinal
    morvex_step_done
}
