#!/usr/bin/env bash
# Runs every fuzz program of a fuzzer build for a bounded time, starting from its committed seed
# corpus. Any crash, sanitizer report, leak, timeout, or allocation or memory use above the
# bounds below makes libFuzzer exit non-zero, and this script with it; the input that did it is
# kept in <build>/fuzz/findings/.
#
#   scripts/fuzz.sh [build folder (build-asan)] [seconds per program (60)]
#
# The run starts from a fixed random seed (CORVANEL_FUZZ_SEED, default 1) so that a finding in
# CI can be replayed; CORVANEL_FUZZ_SEED=0 lets libFuzzer pick a new seed for longer searches.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build="${1:-$root/build-asan}"
seconds="${2:-${CORVANEL_FUZZ_SECONDS:-60}}"
seed="${CORVANEL_FUZZ_SEED:-1}"
findings="$build/fuzz/findings"
mkdir -p "$findings"

shopt -s nullglob
programs=("$build"/fuzz/corvanel_fuzz_*)
programs=("${programs[@]/*corvanel_fuzz_seeds/}")
[ ${#programs[@]} -gt 0 ] || { echo "no fuzz programs in $build/fuzz" >&2; exit 1; }

for program in "${programs[@]}"; do
    [ -n "$program" ] || continue
    name="${program##*/corvanel_fuzz_}"
    seeds="$root/fuzz/corpus/$name"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT

    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512
          -print_final_stats=1 -seed="$seed" -artifact_prefix="$findings/$name-")
    [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")

    echo "== fuzzing $name for ${seconds}s"
    # New inputs go to the scratch folder; the committed seeds are only read.
    (cd "$work" && "$program" "${args[@]}" "$work" "$seeds")
    rm -rf "$work"
    trap - EXIT
done
