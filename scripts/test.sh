#!/usr/bin/env bash
# Installs what is missing, then builds and runs every gate; exits non-zero on any failure.
#
#   release  build/        Release build, every test and the benchmarks' build
#   asan     build-asan/   clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer
#                          coverage: every test (the long host tests in a reduced variant), then
#                          each fuzz program for CORVANEL_FUZZ_SECONDS (60) seconds
#   tsan     build-tsan/   clang with ThreadSanitizer: the concurrency tests (names containing
#                          "Concurrency") of the core and editor test programs, built without the
#                          bundle, host and real-time tests
#
#   scripts/test.sh                 all three
#   scripts/test.sh release tsan    just those
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/deps.sh"

gates=("$@")
[ ${#gates[@]} -gt 0 ] || gates=(release asan tsan)

# The sanitizer builds optimise lightly and keep line tables for readable reports.
sanitizer_config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
                  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
                  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
                  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
                  -DCORVANEL_BUILD_BENCHMARKS=OFF)

run_ctest() {
    # Editor and focus tests need a display; xvfb-run gives them one, tall enough for the window.
    (cd "$1" && xvfb-run -a -s "-screen 0 1280x1100x24" ctest --output-on-failure -j "$jobs")
}

for gate in "${gates[@]}"; do
    echo "==== $gate"
    case "$gate" in
        release)
            cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
            cmake --build "$root/build" -j "$jobs"
            run_ctest "$root/build"
            ;;
        asan)
            cmake -S "$root" -B "$root/build-asan" "${sanitizer_config[@]}" \
                  -DCORVANEL_SANITIZE=address,undefined -DCORVANEL_BUILD_FUZZERS=ON
            cmake --build "$root/build-asan" -j "$jobs"
            run_ctest "$root/build-asan"
            "$root/scripts/fuzz.sh" "$root/build-asan"
            ;;
        tsan)
            cmake -S "$root" -B "$root/build-tsan" "${sanitizer_config[@]}" \
                  -DCORVANEL_SANITIZE=thread -DCORVANEL_BUILD_HOST_TESTS=OFF \
                  -DCORVANEL_BUILD_REALTIME_TESTS=OFF "-DCORVANEL_TEST_FILTER=*Concurrency*"
            cmake --build "$root/build-tsan" --target corvanel_tests corvanel_editor_tests -j "$jobs"
            run_ctest "$root/build-tsan"
            ;;
        *)
            echo "unknown gate '$gate' (release, asan, tsan)" >&2
            exit 2
            ;;
    esac
done
