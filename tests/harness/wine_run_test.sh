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

"$here/wine-run" cmd /c "echo said something& exit 7" >"$work/out" 2>"$work/err"
rc=$?
check "a program's own exit code passes through (got $rc)" test "$rc" -eq 7
check "and so does its output" grep -q "said something" "$work/out"
check "a program's own exit is not called a Wine failure" bash -c "! grep -q 'wine-run:' '$work/err'"

# A non-zero exit with no output at all may be a start-up failure Wine kept quiet about:
# it is named with its code and run once more with Wine's errors shown; the code of that
# second run is what the caller gets.
"$here/wine-run" cmd /c exit 7 >"$work/out" 2>"$work/err"
rc=$?
check "a silent exit's code still passes through (got $rc)" test "$rc" -eq 7
check "a silent non-zero exit is named with its code" \
  test "$(grep -c "wine-run: cmd exited with code 7 (0x07) having written nothing" "$work/err")" -eq 1
check "and the second run is said to be one" grep -q "wine-run: the second run of cmd ended with code 7" "$work/err"
check "a silent exit is not called a failure to start" bash -c "! grep -q 'Wine did not start' '$work/err'"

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
