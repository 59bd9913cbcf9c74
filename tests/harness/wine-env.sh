# Sourced by the Wine test scripts: the test prefix and how to make it ready.
: "${QUILLORY_WINE_ROOT:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/windows/wine}"
export WINEPREFIX="${WINEPREFIX:-$QUILLORY_WINE_ROOT/prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

# A wineserver started by a program under test would inherit CTest's output pipe and keep
# it open; start it ourselves with no inherited descriptors. It stays between the programs
# of a test run, but not for ever: a minute after the last Wine program of the prefix has
# ended it ends itself and Wine's services with it, should every explicit stop (the test
# fixture's, tools/wine-stop in the make targets) have been missed.
quillory_wineserver_start() {
  setsid wineserver -p60 </dev/null >/dev/null 2>&1 9>&- || true
}

# No crash dialog (it would block a test under a display), no window-manager
# decorations (DestroyWindow would wait for one), and Windows 10 version numbers.
quillory_wine_prefix_settings() {
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 9>&-
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 9>&-
  wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1 9>&-
}

quillory_wine_prefix_settings_saved() {
  local reg="$WINEPREFIX/user.reg"
  grep -q '^"ShowCrashDialog"=dword:00000000' "$reg" 2>/dev/null &&
    grep -q '^"Managed"="N"' "$reg" &&
    grep -q '^"Version"="win10"' "$reg"
}

quillory_wine_prefix_ready() {
  mkdir -p "$QUILLORY_WINE_ROOT"
  exec 9>"$QUILLORY_WINE_ROOT/.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.quillory-ready" ]; then
    rm -rf "$WINEPREFIX"
    quillory_wineserver_start
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    # A setting can be lost: a `wine reg` that failed to start under load, or a server
    # ended before it wrote its registry out. A prefix without them reports Windows 7
    # and shows crash dialogs, so it is made ready only once they are on disk.
    local attempt
    for attempt in 1 2 3; do
      quillory_wine_prefix_settings
      # Registry changes take effect once the server has written them out.
      wineserver -k >/dev/null 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
      quillory_wine_prefix_settings_saved && break
      quillory_wineserver_start
    done
    if ! quillory_wine_prefix_settings_saved; then
      echo "wine-env: the prefix's settings did not reach $WINEPREFIX/user.reg after $attempt tries" >&2
      flock -u 9
      exec 9>&-
      return 1
    fi
    touch "$WINEPREFIX/.quillory-ready"
  fi
  quillory_wineserver_start
  # Wine's own service processes start with the first program and live on; start them
  # here, away from the caller's pipes, so a test's output closes when the test ends.
  wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  flock -u 9
  exec 9>&-
}
