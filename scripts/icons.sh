#!/usr/bin/env bash
# Renders Morvex's icon, data/icons/morvex.svg, as the PNG files beside it
# (16, 32, 48, 64 and 256 pixels square) that the window and the installed
# desktop entry use. Run it after changing the SVG and commit the PNG files:
# the build itself needs no SVG renderer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvex_install_packages librsvg2-bin
icons="$MORVEX_ROOT/data/icons"
for side in 16 32 48 64 256; do
    rsvg-convert --width "$side" --height "$side" --output "$icons/morvex-$side.png" "$icons/morvex.svg"
done
echo "Icons written to $icons"
