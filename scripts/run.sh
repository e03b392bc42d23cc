#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and starts Morvex.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvex_install_packages
morvex_build "$MORVEX_BUILD" -DCMAKE_BUILD_TYPE=Release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found; start Morvex under a virtual one with: xvfb-run -a $MORVEX_BUILD/src/app/morvex"
    exit 1
fi
exec "$MORVEX_BUILD/src/app/morvex" "$@"
