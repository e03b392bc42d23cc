#!/usr/bin/env bash
# Fuzzes one of the targets under fuzz/ with Clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [JOBS] [TARGET]   (default 600 seconds, 1 job,
#                                                fuzz_selector)
#
# TARGET is one of
#   fuzz_selector  the window's selector: loaded, picked and painted
#                  seeds fuzz/seeds/, corpus build-fuzz/corpus/,
#                  failing inputs build-fuzz/artifacts/; keep them in
#                  tests/data/selectors/, which tst_selectorfiles loads
#   fuzz_photo     morvex-cli's photo and mask, read by BatchRunner::prepare()
#                  seeds fuzz/seeds-photo/ (fuzz/make_photo_seeds.py writes
#                  them), corpus build-fuzz/corpus-photo/, failing inputs
#                  build-fuzz/artifacts-photo/; keep them in tests/data/photos/
#
# Starts from the target's seeds and the corpus kept by earlier runs. A
# crashing, hanging or leaking input is written to the target's artifacts
# folder. Exits non-zero when an input failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds=${1:-600}
jobs=${2:-1}
target=${3:-fuzz_selector}

FUZZ_BUILD="$MORVEX_ROOT/build-fuzz"
case "$target" in
    fuzz_selector)
        seeds="$MORVEX_ROOT/fuzz/seeds"
        corpus="$FUZZ_BUILD/corpus"
        artifacts="$FUZZ_BUILD/artifacts"
        dictionaries=(png.dict)
        ;;
    fuzz_photo)
        seeds="$MORVEX_ROOT/fuzz/seeds-photo"
        corpus="$FUZZ_BUILD/corpus-photo"
        artifacts="$FUZZ_BUILD/artifacts-photo"
        dictionaries=(png.dict photo.dict)
        ;;
    *)
        echo "fuzz.sh: unknown target \"$target\"; use fuzz_selector or fuzz_photo" >&2
        exit 2
        ;;
esac

morvex_install_packages "${MORVEX_PACKAGES[@]}" "${MORVEX_FUZZ_PACKAGES[@]}"

CC=clang CXX=clang++ cmake -S "$MORVEX_ROOT" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVEX_SANITIZE=ON -DMORVEX_FUZZ=ON -DMORVEX_BUILD_TESTS=OFF -DMORVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$FUZZ_BUILD" --target "$target" --parallel "$(nproc)"

mkdir -p "$corpus" "$artifacts"
# libFuzzer takes one dictionary: the target's are joined into one.
dictionary="$FUZZ_BUILD/$target.dict"
(cd "$MORVEX_ROOT/fuzz" && cat "${dictionaries[@]}") >"$dictionary"
# The harness's temporary files, and those of libFuzzer's fork mode, stay in
# the build folder, where the next run of the target clears those that a
# killed job left.
export TMPDIR="$FUZZ_BUILD/tmp-$target"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$MORVEX_ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# -timeout: an input that takes longer counts as a hang (reading must never
# block); -rss_limit_mb: one that needs more counts as a failure.
# The run goes on past a failing input (fork mode), so that one run of a
# bounded time finds as much as it can.
args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536
      -dict="$dictionary" -artifact_prefix="$artifacts/"
      -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1)
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
cd "$FUZZ_BUILD"
"./fuzz/$target" "${args[@]}" "$corpus" "$seeds"

found=$(find "$artifacts" -type f -newer "$marker" | wc -l)
echo "Inputs that failed in this run: $found (in $artifacts)"
[ "$found" -eq 0 ]
