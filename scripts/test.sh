#!/usr/bin/env bash
# Builds and runs every test: once in the release build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests (engine, service, log, end-to-end, faults)
# once more under ThreadSanitizer; then every fuzz target runs for a short while
# (scripts/fuzz.sh). Warnings are errors in every build (KOBIX_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export KOBIX_WERROR=ON  # read by scripts/fuzz.sh too
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

for preset in default sanitize tsan; do
  echo "== $preset build"
  cmake --preset "$preset" -DKOBIX_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset" -j2
done

echo "== fuzz"
scripts/fuzz.sh "${KOBIX_FUZZ_SECONDS:-10}"
