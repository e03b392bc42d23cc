#!/usr/bin/env bash
# End to end: starts the real app on the X display that xvfb-run provides,
# generates the output, applies a distortion, generates the final image and
# saves both images through the app's file dialog, all by mouse clicks and
# typing, then checks the two files.
# Usage: e2e_app.sh MORVEX_EXECUTABLE E2E_PROBE_EXECUTABLE
set -euo pipefail
MORVEX_APP=$1
MORVEX_PROBE=$2
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

[ -n "${DISPLAY:-}" ] || morvex_fail "no X display; run under xvfb-run"
morvex_tempdir work

morvex_start
morvex_generate_output
morvex_distort_and_finish
morvex_click tabStep3
morvex_save buttonSaveOutput "$work/output.png"
morvex_save buttonSaveFinal "$work/final.png"

for name in output final; do
    size=$("$MORVEX_PROBE" size "$work/$name.png") || morvex_fail "$name.png is not an image"
    [ "$size" = "800x600" ] || morvex_fail "$name.png is $size, expected 800x600"
done
if cmp -s "$work/output.png" "$work/final.png"; then
    morvex_fail "the final image is the output image unchanged"
fi
echo "PASS: output and final images saved through the window"
