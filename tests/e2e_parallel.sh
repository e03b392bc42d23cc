#!/usr/bin/env bash
# The README's "Many machines" recipe, run for real: GNU Parallel runs
# morvex-cli over three seed ranges, with this machine (":") as the only
# host, and jq merges the reports as the README shows. Every run must be in
# the merged report once, and every file must be what a single morvex-cli
# run of its seed writes.
# Usage: e2e_parallel.sh MORVEX_CLI_EXECUTABLE
# Exits 77 (skipped) where parallel or jq is not installed.
set -euo pipefail
cli=$(realpath "$1")

for tool in parallel jq; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian's $tool package)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# As in the README, with three ranges of four runs where it has a hundred of
# a thousand; parallel finds morvex-cli on the PATH, as on every host.
ranges=3
span=4
export PATH="$(dirname "$cli"):$PATH"
echo ":" >"$work/hosts.txt"
mkdir -p "$work/out"
seq 0 $((ranges - 1)) | (cd "$work" && parallel --sshloginfile hosts.txt --workdir "$work" \
    morvex-cli synth --seed "\$(({}*$span))" --count "$span" --distortion waves \
    --final out/final.png --report out/report-{}.json --quiet) \
    || fail "parallel or a morvex-cli run failed"

merged=$(cd "$work" && jq -s '[.[].runs[]]' out/report-*.json) || fail "jq could not merge the reports"
runs=$((ranges * span))
[ "$(jq length <<<"$merged")" -eq "$runs" ] \
    || fail "the merged report lists $(jq length <<<"$merged") runs, not $runs"
[ "$(jq -c '[.[].seed] | sort' <<<"$merged")" = "$(jq -nc "[range(0; $runs)]")" ] \
    || fail "the merged report does not list every seed from 0 to $((runs - 1)) once: $(jq -c '[.[].seed]' <<<"$merged")"
[ "$(jq '[.[] | select(has("error"))] | length' <<<"$merged")" -eq 0 ] \
    || fail "runs failed: $(jq -c '[.[] | select(has("error")) | .error]' <<<"$merged")"
jq -r '.[] | "\(.seed) \(.files.final)"' <<<"$merged" | while read -r seed file; do
    [ "$file" = "out/final-$seed.png" ] || fail "seed $seed wrote \"$file\""
done
written=$(cd "$work/out" && ls final-*.png | sort -V | tr '\n' ' ')
expected=$(for ((seed = 0; seed < runs; ++seed)); do printf 'final-%d.png ' "$seed"; done)
[ "$written" = "$expected" ] || fail "the folder holds $written rather than $expected"

for ((seed = 0; seed < runs; ++seed)); do
    "$cli" synth --seed "$seed" --distortion waves --final "$work/single.png" --quiet \
        || fail "morvex-cli failed for seed $seed alone"
    cmp -s "$work/single.png" "$work/out/final-$seed.png" \
        || fail "out/final-$seed.png differs from a single run of seed $seed"
done
echo "PASS: $runs runs over $ranges ranges, merged once each, each file as a single run of its seed"
