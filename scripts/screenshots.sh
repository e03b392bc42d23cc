#!/usr/bin/env bash
# Makes docs/step1.png, docs/step2.png and docs/step3.png: the window at each
# of the three steps, driven by mouse clicks under a virtual X display.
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
    MORVEX_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$build"
fi

MORVEX_APP=$1/src/app/morvex
MORVEX_PROBE=$1/tests/e2e_probe
source "$ROOT/tests/e2e_common.sh"
morvex_tempdir shots

grab() {
    "$MORVEX_PROBE" grab "$1" "$MORVEX_X" "$MORVEX_Y" "$MORVEX_W" "$MORVEX_H"
}

# The popup opens only once the app has handled every earlier click, so
# opening and closing it waits for the transform to finish.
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

# Clicks a tab and waits until the window shows the change.
click_and_settle() {
    grab "$shots/before.png"
    cp "$shots/before.png" "$shots/last.png"
    morvex_click "$1"
    morvex_wait_for "the window to change" screen_changed_and_settled
}

morvex_start
grab "$ROOT/docs/step1.png"

morvex_generate_output
morvex_choose_grid
morvex_enter spinOptionsX 4
morvex_enter spinOptionsY 3
morvex_click buttonApply
wait_until_idle
grab "$ROOT/docs/step2.png"

morvex_click buttonGenFinal
wait_until_idle
click_and_settle tabStep3
grab "$ROOT/docs/step3.png"

echo "Screenshots written to $ROOT/docs"
