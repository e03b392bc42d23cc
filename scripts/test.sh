#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and runs every test, then
# runs the suite once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

morvex_install_packages
morvex_install_packages "${MORVEX_PACKAGE_PACKAGES[@]}" "${MORVEX_PACKAGE_TEST_PACKAGES[@]}"

morvex_build "$MORVEX_BUILD" -DCMAKE_BUILD_TYPE=Release
(cd "$MORVEX_BUILD" && ctest --output-on-failure --timeout 600)

echo "Running the suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
SANITIZE_BUILD="$MORVEX_ROOT/build-sanitize"
morvex_build "$SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$MORVEX_ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$SANITIZE_BUILD" && ctest --output-on-failure --timeout 900)
