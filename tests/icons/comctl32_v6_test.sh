#!/usr/bin/env bash
# Runs a Windows program under Wine and reports where its comctl32.dll came from. With the
# application manifest the loader must take version 6 from the side-by-side folder; without
# it, the system folder's version 5.
#
# usage: comctl32_v6_test.sh EXE winsxs|system32 [SECONDS]
# The program is stopped after SECONDS (default 30) if it has not ended by then; comctl32 is
# a load-time import, so its trace line comes before any window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 expect=$2 limit=${3:-30}
# shellcheck source=../harness/wine-env.sh
. "$here/../harness/wine-env.sh"
quillory_wine_prefix_ready

log=$(mktemp)
trap 'rm -f "$log"' EXIT
rc=0
WINEDEBUG=+loaddll timeout "$limit" wine "$exe" </dev/null >/dev/null 2>"$log" || rc=$?
line=$(grep -i -m1 -E 'loaddll:.*Loaded L".*\\comctl32\.dll"' "$log" || true)
if [ -z "$line" ]; then
  echo "FAIL: $exe (exit $rc) loaded no comctl32.dll" >&2
  exit 1
fi
echo "$line"
case $expect in
  winsxs)
    # The side-by-side folder of the version the manifest names (Wine doubles the
    # backslashes in its trace).
    pattern='\\+winsxs\\+amd64_microsoft\.windows\.common-controls_6595b64144ccf1df_6\.' ;;
  system32)
    pattern='\\+system32\\+' ;;
  *)
    echo "usage: comctl32_v6_test.sh EXE winsxs|system32 [SECONDS]" >&2
    exit 2 ;;
esac
if ! grep -q -i -E "$pattern" <<<"$line"; then
  echo "FAIL: comctl32.dll was not loaded from the $expect folder" >&2
  exit 1
fi
echo "ok: comctl32.dll from the $expect folder"
