# Sourced by the tool tests. `expect` runs "$tool" with the given arguments, keeps its output
# in $work/out and $work/err for the checks that follow, and sets failed=1 (showing the
# output) when its exit code is not the one expected.
expect() {  # description, expected exit code, arguments…
  local what=$1 want=$2
  shift 2
  "$tool" "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL: $what: exit code $rc, expected $want" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  fi
}
