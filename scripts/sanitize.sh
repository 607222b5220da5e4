#!/usr/bin/env bash
# The sanitizer run, before each release: the whole test suite built with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (GCC), every report an error; then the fuzz
# target (clang's libFuzzer, with the same sanitizers) for a bounded time on its seeds.
# Usage: scripts/sanitize.sh [build-dir] [fuzz-seconds]   (defaults: build-sanitize, 120)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-sanitize}"
fuzz_seconds="${2:-120}"

bash scripts/setup.sh --sanitize

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Every finding fails its test; a leak counts (the program frees what it caches).
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# Slower under the sanitizers: the tests' own deadlines are bound by progress; ctest's default
# limit is stretched (a test's own TIMEOUT property, 120 s and more, stays).
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900

fuzz_build="$build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLU_BUILD_FUZZ=ON >/dev/null
cmake --build "$fuzz_build" --target fuzz_paradox_reader -j "$(nproc)"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$fuzz_build/fuzz/paradox/fuzz_paradox_reader" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" fuzz/paradox/seeds
echo "Sanitizer run clean: the test suite and $fuzz_seconds s of fuzzing."
