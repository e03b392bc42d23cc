#!/usr/bin/env bash
# Fuzzes the selector loader and the area pick with Clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [JOBS]     (default 600 seconds, 1 job)
#
# Starts from the seeds in fuzz/seeds/ and the corpus kept in
# build-fuzz/corpus/ by earlier runs. A crashing, hanging or leaking input is
# written to build-fuzz/artifacts/; copy it to tests/data/selectors/ so that
# tst_selectorfiles keeps it as a regression case. Exits non-zero when an
# input failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds=${1:-600}
jobs=${2:-1}

morvex_install_packages "${MORVEX_PACKAGES[@]}" "${MORVEX_FUZZ_PACKAGES[@]}"

FUZZ_BUILD="$MORVEX_ROOT/build-fuzz"
CC=clang CXX=clang++ cmake -S "$MORVEX_ROOT" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_SANITIZE=ON -DMORVEX_FUZZ=ON -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$FUZZ_BUILD" --target fuzz_selector --parallel "$(nproc)"

mkdir -p "$FUZZ_BUILD/corpus" "$FUZZ_BUILD/artifacts"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$MORVEX_ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# -timeout: an input that takes longer counts as a hang (the loader must
# never block); -rss_limit_mb: one that needs more counts as a failure.
# The run goes on past a failing input (fork mode), so that one run of a
# bounded time finds as much as it can.
args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536
      -dict="$MORVEX_ROOT/fuzz/png.dict" -artifact_prefix="$FUZZ_BUILD/artifacts/"
      -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1)
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
cd "$FUZZ_BUILD"
./fuzz/fuzz_selector "${args[@]}" "$FUZZ_BUILD/corpus" "$MORVEX_ROOT/fuzz/seeds"

found=$(find "$FUZZ_BUILD/artifacts" -type f -newer "$marker" | wc -l)
echo "Inputs that failed in this run: $found (in $FUZZ_BUILD/artifacts)"
[ "$found" -eq 0 ]
