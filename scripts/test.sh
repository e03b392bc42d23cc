#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvex_install_packages
morvex_build
cd "$MORVEX_BUILD"
ctest --output-on-failure --timeout 600
