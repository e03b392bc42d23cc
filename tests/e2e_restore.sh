#!/usr/bin/env bash
# End to end: restores a photo in the real app on the X display that
# xvfb-run provides, as a user would with the mouse and keys: opens it,
# paints two strokes over the writing on it, repairs, compares before and
# after, undoes the repair and redoes it, saves the mask and the repaired
# photo; then checks that the saved photo is what morvex-cli makes of the
# same photo and mask.
# Usage: e2e_restore.sh MORVEX_EXECUTABLE E2E_PROBE_EXECUTABLE MORVEX_CLI
set -euo pipefail
MORVEX_APP=$1
MORVEX_PROBE=$2
MORVEX_CLI=$3
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

[ -n "${DISPLAY:-}" ] || morvex_fail "no X display; run under xvfb-run"
morvex_tempdir work
# Small enough to open at 100 % in the middle of the view.
"$MORVEX_PROBE" photo "$work/photo.png" 320 240 || morvex_fail "no test photo"

morvex_start
morvex_click tabStep2
morvex_click buttonOpenPhoto
morvex_answer_dialog "Open image" "$work/photo.png"
morvex_step_done

# The photo sits in the middle of the view; the writing runs across its
# upper third. Two strokes along it, the brush chosen as the photo opened.
read -r left top < <(echo "${CENTRE[widgetImageTopLeft]}")
read -r right bottom < <(echo "${CENTRE[widgetImageBottomRight]}")
cx=$(((left + right) / 2))
cy=$(((top + bottom) / 2))
x0=$((cx - 160)) y0=$((cy - 120))
morvex_drag "$((x0 + 40)) $((y0 + 80))" "$((x0 + 100)) $((y0 + 82))" "$((x0 + 160)) $((y0 + 81))"
morvex_drag "$((x0 + 150)) $((y0 + 80))" "$((x0 + 230)) $((y0 + 83))" "$((x0 + 285)) $((y0 + 82))"

# The button sits below the fold of the control column; its key works at
# any scroll position, as for a user.
xdotool key ctrl+shift+r
morvex_step_done
morvex_click buttonCompare
# Undo the repair, and redo it, with the keys.
xdotool key ctrl+z
xdotool key ctrl+shift+z
morvex_click buttonShowRepaired

morvex_click buttonSaveMask
morvex_answer_dialog "Save mask" "$work/mask.png"
morvex_wait_for "the mask" test -s "$work/mask.png"
morvex_click tabStep3
morvex_save buttonSaveFinal "$work/repaired.png"

marked=$("$MORVEX_PROBE" marked "$work/mask.png") || morvex_fail "the mask is no image"
[ "$marked" -gt 400 ] || morvex_fail "the strokes marked only $marked pixels"
"$MORVEX_CLI" repair "$work/photo.png" --mask "$work/mask.png" --final "$work/cli.png" \
    || morvex_fail "morvex-cli could not repair the photo with the saved mask"
"$MORVEX_PROBE" same "$work/repaired.png" "$work/cli.png" \
    || morvex_fail "the photo repaired in the window differs from morvex-cli's repair"
if "$MORVEX_PROBE" same "$work/repaired.png" "$work/photo.png"; then
    morvex_fail "the saved photo is the photo unrepaired"
fi
echo "PASS: a photo marked, repaired, compared, undone and redone in the window, saved as morvex-cli repairs it"
