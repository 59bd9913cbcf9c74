#!/usr/bin/env bash
# tools/wine-leftovers fails, naming it, while a Wine server of a prefix inside the given
# folder runs (a step that left its server behind), and passes once tools/wine-stop has
# ended it; a server of a prefix outside the folder is not the build's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/expect.sh"
tool=$here/../../tools/wine-leftovers
work=$(mktemp -d)
left=$work/build/windows/wine-left/prefix
other=$work/elsewhere/prefix
mkdir -p "$left" "$other"
trap 'for p in "$left" "$other"; do WINEPREFIX=$p wineserver -k 2>/dev/null; done; rm -rf "$work"' EXIT
failed=0

# A persistent server, as the test harness starts one; it forks into the background.
WINEPREFIX=$other setsid wineserver -p </dev/null >/dev/null 2>&1
WINEPREFIX=$left setsid wineserver -p </dev/null >/dev/null 2>&1
server=
for _ in $(seq 100); do
  server=$(pgrep -f wineserver | while read -r pid; do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$left" && echo "$pid"
  done)
  [ -n "$server" ] && break
  sleep 0.1
done
if [ -z "$server" ]; then
  echo "FAIL: the fixture's Wine server did not start" >&2
  exit 1
fi

expect "a server left behind fails the check" 1 "$work/build"
grep -q "still running: pid $server .*wineserver.* (prefix $left)" "$work/err" ||
  { echo "FAIL: the left server is not named:" >&2; cat "$work/err" >&2; failed=1; }
grep -q "elsewhere" "$work/err" && { echo "FAIL: a prefix outside the build was named" >&2; failed=1; }

# Given relative, as the make targets give it (Wine takes an absolute prefix only).
(cd "$work" && "$here/../../tools/wine-stop" build) || { echo "FAIL: wine-stop failed" >&2; failed=1; }
expect "no server once wine-stop has ended it" 0 "$work/build"
grep -q "no Wine process of a prefix under" "$work/out" || { echo "FAIL: no all-clear said" >&2; failed=1; }
expect "a folder without prefixes passes" 0 "$work/elsewhere-not-there"
expect "no folder is a usage error" 2

[ "$failed" -eq 0 ] && echo "wine-leftovers: all checks passed"
exit "$failed"
