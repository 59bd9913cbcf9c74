#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quick no-op when all are
# present; refreshes the package lists only when something is missing; waits for a dpkg
# lock held by another apt run instead of failing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build make g++ pkg-config
  # libraries
  googletest libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # spell checking in the Linux client (its end-to-end test types English)
  hunspell-en-us
  # Windows cross build and Wine
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine64 wine fonts-wine
  # display, input and pictures for the tests; a private session bus for the notification test
  xvfb xdotool x11-utils imagemagick dbus-daemon
  # the stand-in service and its namespace
  openssl curl util-linux mount ca-certificates
  # PE checks; scripts run with Debian's python
  python3 python3-pefile python3-yaml
  # fuzzing and sanitizers with clang; formatting and lint
  clang libclang-rt-14-dev clang-format clang-tidy
  # Node for the differential URL tests and the page-script tests, with Debian's Chromium
  nodejs chromium
  # installers and desktop integration, and their checks
  nsis osslsigncode dpkg-dev fakeroot desktop-file-utils appstream lintian
)

# npm packages of the page-script tests, from their lock file (no browser download).
node_deps() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/shell/page"
  if command -v npm >/dev/null; then
    "$dir/ensure-deps"
  fi
}
trap node_deps EXIT

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
else
  echo "deps: these Debian packages are missing and installing them needs root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
lock=(-o DPkg::Lock::Timeout=600)
"${run[@]}" apt-get "${lock[@]}" update -q
"${run[@]}" apt-get "${lock[@]}" install -y -q "${missing[@]}"
