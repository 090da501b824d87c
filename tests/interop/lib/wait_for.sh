#!/usr/bin/env bash
# Waits (at most 30 s, a hang guard) until FILE has its first bytes or, with PATTERN, until FILE has a
# line that matches it (grep -E); fails if that never happens. A client that runs shell commands of
# its own (lftp's "!", while its background jobs go on) runs it to wait for a transfer to be under
# way, instead of sleeping for a while that a loaded machine may need more than.
# Usage: wait_for.sh FILE [PATTERN]
for _ in $(seq 1 300); do
  if [ $# -ge 2 ]; then
    grep -q -E -- "$2" "$1" 2>/dev/null && exit 0
  else
    [ -s "$1" ] && exit 0
  fi
  sleep 0.1
done
echo "waited 30 s in vain for ${2:-bytes} in $1" >&2
exit 1
