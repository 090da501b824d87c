#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) on the given C++ files, or on the .cpp files changed
# since this branch left main (their merge base), using the compile commands of build/.
#   scripts/tidy.sh [file.cpp ...]
# Exits non-zero when clang-tidy reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/compile_commands.json ]; then
  cmake --preset default >/dev/null
fi
if [ "$#" -gt 0 ]; then
  files=("$@")
else
  base="$(git merge-base HEAD main 2>/dev/null || echo HEAD)"
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base" -- '*.cpp'; git ls-files --others --exclude-standard -- '*.cpp'; } |
                         grep -v '^tests/fuzz/' | sort -u)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "no changed C++ files"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  # A file the default build does not compile (a fuzz target, a file of a switched-off part) has no
  # compile command to check it with.
  if ! grep -qF "\"file\": \"$PWD/${file#./}\"" build/compile_commands.json; then
    echo "skipped (not in the default build): $file"
    continue
  fi
  # GCC-only warning flags in the compile commands are unknown to clang: not a finding.
  output="$(clang-tidy --quiet -p build --extra-arg=-Wno-unknown-warning-option "$file" 2>/dev/null)" || status=1
  if [ -n "$output" ]; then
    echo "$output"
    status=1
  fi
done
exit $status
