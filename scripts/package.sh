#!/usr/bin/env bash
# Makes Morvex's Debian package, build-package/morvex_<version>_<arch>.deb:
# installs what is missing, builds a Release tree of the programs alone (no
# tests) and has CPack pack what it installs. Install the package with
#     apt install ./build-package/morvex_*.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvex_install_packages
morvex_install_packages "${MORVEX_PACKAGE_PACKAGES[@]}"

# A tree of its own: build/ keeps the tests that run.sh and test.sh build.
package_build="$MORVEX_ROOT/build-package"
morvex_build "$package_build" -DCMAKE_BUILD_TYPE=Release -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF
(cd "$package_build" && cpack -G DEB)
ls -1 "$package_build"/morvex_*.deb
