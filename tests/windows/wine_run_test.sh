#!/usr/bin/env bash
# wine-run tells a program's own exit apart from Wine failing to start the program: the
# first passes through unchanged, the second is retried, named with Wine's reason, and
# ends with 125.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # description, condition…
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    failed=1
  fi
}

"$here/wine-run" cmd /c exit 7 >"$work/out" 2>"$work/err"
rc=$?
check "a program's own exit code passes through (got $rc)" test "$rc" -eq 7
check "a program's own exit is not called a Wine failure" bash -c "! grep -q 'wine-run:' '$work/err'"

"$here/wine-run" 'C:\no\such\folder\program.exe' >"$work/out" 2>"$work/err"
rc=$?
check "a program Wine cannot start ends with 125 (got $rc)" test "$rc" -eq 125
check "each start is reported with Wine's reason" \
  test "$(grep -c "wine-run: Wine did not start .*program.exe.*wine: " "$work/err")" -eq 3
check "and the run gives up saying so" grep -q "wine-run: Wine could not start" "$work/err"

if [ "$failed" -ne 0 ]; then
  echo "--- stderr of the last run:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "wine-run: all checks passed"
