#!/usr/bin/env bash
# Builds and runs every test: once in the release build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests (engine, service, log, end-to-end, faults)
# once more under ThreadSanitizer; then every fuzz target runs for a short while
# (scripts/fuzz.sh). Warnings are errors in every build (KOBIX_WERROR), and clang-tidy's findings
# in the C++ files the newest commit changed fail the run (scripts/tidy.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export KOBIX_WERROR=ON  # read by scripts/fuzz.sh too
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The product's C++ files the newest commit changed (against its first parent), for clang-tidy.
# Nothing when there is no parent: a first commit, a shallow clone of depth 1, or no git history at
# all. The product's folders only: the tests join once clang-tidy finds them clean too.
changed_sources() {
  command -v git >/dev/null || return 0
  git rev-parse --verify --quiet HEAD~1 >/dev/null 2>&1 || return 0
  git diff --name-only --diff-filter=d HEAD~1 HEAD -- '*.cpp' 2>/dev/null |
    grep -E '^(app|ftp|host|log|platform|service|settings|ui)/' || true
}

for preset in default sanitize tsan; do
  echo "== $preset build"
  cmake --preset "$preset" -DKOBIX_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = default ]; then
    # After the default build: clang-tidy reads its compile commands.
    mapfile -t sources < <(changed_sources)
    if [ "${#sources[@]}" -gt 0 ]; then
      echo "== clang-tidy on the ${#sources[@]} C++ file(s) the newest commit changed"
      scripts/tidy.sh "${sources[@]}"
    fi
  fi
  echo "== $preset tests"
  ctest --preset "$preset" -j2
done

echo "== fuzz"
scripts/fuzz.sh "${KOBIX_FUZZ_SECONDS:-10}"
