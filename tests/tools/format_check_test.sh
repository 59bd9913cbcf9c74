#!/usr/bin/env bash
# tools/format-check passes a formatted file, names an unformatted one (and only that one),
# and refuses a file that does not exist instead of passing it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../../tools/format-check"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../../.clang-format" "$work/"
printf 'int twice(int x) {\n  return 2 * x;\n}\n' >"$work/good.cpp"
printf 'int  twice( int x ){return 2*x;}\n' >"$work/bad.cpp"
failed=0
. "$here/expect.sh"

expect "a formatted file passes" 0 "$work/good.cpp"
expect "an unformatted file fails" 1 "$work/good.cpp" "$work/bad.cpp"
grep -q "^  $work/bad.cpp\$" "$work/err" || { echo "FAIL: the unformatted file is not named" >&2; failed=1; }
grep -q "good.cpp" "$work/err" && { echo "FAIL: the formatted file is named too" >&2; failed=1; }
expect "a missing file is an error, not a pass" 2 "$work/good.cpp" "$work/missing.cpp"
grep -q "missing.cpp: no such file" "$work/err" || { echo "FAIL: the missing file is not named" >&2; failed=1; }

[ "$failed" -eq 0 ] && echo "format-check: all checks passed"
exit "$failed"
