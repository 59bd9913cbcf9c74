#!/usr/bin/env bash
# tools/lint, with the repository's own .clang-tidy, fails on a source with a finding (naming
# the file and the check), passes a clean one, and refuses to run without a compile database.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../tools/lint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
# A use after move: bugprone-use-after-move.
cat >"$work/moved.cpp" <<'EOF'
#include <string>
#include <utility>

std::size_t moved(std::string text) {
  std::string kept = std::move(text);
  return text.size() + kept.size();
}
EOF
cat >"$work/clean.cpp" <<'EOF'
#include <string>

std::size_t length(const std::string& text) { return text.size(); }
EOF
printf '[\n' >"$work/build/compile_commands.json"
for f in moved clean; do
  printf '{"directory": "%s", "file": "%s/%s.cpp", "command": "c++ -std=c++20 -c %s/%s.cpp"}%s\n' \
    "$work" "$work" "$f" "$work" "$f" "$([ $f = moved ] && echo ,)" >>"$work/build/compile_commands.json"
done
printf ']\n' >>"$work/build/compile_commands.json"

failed=0
. "$here/expect.sh"

expect "a clean source passes" 0 -p "$work/build" "$work/clean.cpp"
grep -q "1 files clean" "$work/out" || { echo "FAIL: the clean run does not say so" >&2; failed=1; }
expect "a finding fails the lint" 1 -p "$work/build" "$work/clean.cpp" "$work/moved.cpp"
grep -qE "^lint: [0-9]+ findings in 1 files" "$work/err" || { echo "FAIL: the finding is not counted" >&2; failed=1; }
grep -q "^  $work/moved.cpp:6:10: .*\[bugprone-use-after-move\]\$" "$work/err" ||
  { echo "FAIL: the finding does not name the file, line and check" >&2; cat "$work/err" >&2; failed=1; }
grep -q "clean.cpp" "$work/err" && { echo "FAIL: the clean file is named too" >&2; failed=1; }
expect "a missing compile database is an error, not a pass" 2 -p "$work/nowhere" "$work/clean.cpp"
grep -q "no compile database at $work/nowhere/compile_commands.json" "$work/err" ||
  { echo "FAIL: the missing database is not named" >&2; failed=1; }
expect "a missing file is an error, not a pass" 2 -p "$work/build" "$work/missing.cpp"
grep -q "missing.cpp: no such file" "$work/err" || { echo "FAIL: the missing file is not named" >&2; failed=1; }
expect "a file the database does not compile is an error" 2 -p "$work/build" "$here/lint_test.sh"

[ "$failed" -eq 0 ] && echo "lint: all checks passed"
exit "$failed"
