#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, AddressSanitizer and UBSan) and runs each
# one for a bounded time, starting from its seed corpus in tests/fuzz/corpus/<target>. New inputs
# are kept in build/fuzz/corpus/<target>, so later runs go on from there; a failing input is saved
# in build/fuzz/artifacts/. Exits non-zero when any target finds a failure.
#   scripts/fuzz.sh [seconds-per-target]      (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

cmake --preset fuzz -DKOBIX_WERROR="${KOBIX_WERROR:-OFF}" >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/artifacts
failed=()
for program in build/fuzz/bin/*_fuzz; do
  target="$(basename "$program" _fuzz)"
  seeds="tests/fuzz/corpus/$target"
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  log="build/fuzz/$target.log"
  echo "== fuzz $target (${seconds} s)"
  if "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/artifacts/"$target"- "$corpus" "$seeds" >"$log" 2>&1; then
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "   ok: ${executions:-?} executions"
  else
    echo "   FAILED (log: $log)"
    # The report, and what the program printed last before it died (an uncaught exception or a
    # failed assertion says why only there).
    grep -E "invariant broken|  at:|ERROR|SUMMARY|artifact|terminate|Assertion|what\(\)" "$log" | head -20 || true
    echo "   last lines of the log:"
    grep -vE "^#[0-9]+" "$log" | tail -40 | sed 's/^/   | /' || true
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
