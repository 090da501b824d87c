# Shared by the real-client scripts: one report line per check ("ok   NAME" or "FAIL NAME") and
# FAILED, the script's exit status, which any failed check sets.

FAILED=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; FAILED=1; }

# ok or FAIL after a test: expect NAME COMMAND [ARGUMENTS]
expect() {
  local name=$1
  shift
  if "$@"; then ok "$name"; else fail "$name"; fi
}

same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }
same_tree() { diff -r "$1" "$2"; }

# The last check of every script: the server is still there.
expect_server_alive() {
  kill -0 "$SERVER_PID" 2>/dev/null || fail "kobix-serverd has gone"
}
