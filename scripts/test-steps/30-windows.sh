#!/usr/bin/env bash
# Windows cross build (mingw-w64) and the Win32 backend's smoke test under Wine.
#
#   build-win/   the cross build (toolchain cmake/mingw-w64.cmake), warnings as errors
#   cache        ${XDG_CACHE_HOME:-~/.cache}/corvane: the mingw OpenSSL build and the
#                Wine prefix, both kept outside the repository and reused
#
# Fails when the build fails or when the test program reports a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${CORVANE_JOBS:-4}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
mkdir -p "$cache"
step_start=$(date +%s)

# ---- OpenSSL for mingw (not packaged): built once from Debian's source package ----
ossl_prefix=${CORVANE_MINGW_OPENSSL:-$(bash scripts/mingw-openssl.sh | tail -1)}

# ---- cross build -------------------------------------------------------------------
echo "30-windows: cross build (build-win)"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCORVANE_MINGW_OPENSSL="$ossl_prefix" -DCORVANE_TESTS=OFF > /dev/null
cmake --build build-win -j "$jobs" --target corvane_platform corvane_platform_wintest
exe="$root/build-win/bin/corvane_platform_wintest.exe"

# ---- Wine on a private Xvfb display ------------------------------------------------------
export WINEPREFIX="$cache/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono / Gecko prompts
logdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$logdir"
}
trap cleanup EXIT

display=""
for n in $(seq 77 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "30-windows: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset > "$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "30-windows: Xvfb did not start" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "30-windows: creating the Wine prefix $WINEPREFIX (once)"
  timeout 300 wineboot -i > "$logdir/wineboot.log" 2>&1 || { cat "$logdir/wineboot.log" >&2; exit 1; }
  timeout 60 wineserver -w > /dev/null 2>&1 || true
fi

echo "30-windows: smoke test under Wine"
rc=0
timeout 180 wine "$exe" > "$logdir/wintest.log" 2>&1 || rc=$?
tr -d '\r' < "$logdir/wintest.log"
if [ "$rc" -ne 0 ] || ! grep -q '^ALL PASSED' "$logdir/wintest.log"; then
  echo "30-windows: the Windows smoke test failed (exit code $rc)" >&2
  exit 1
fi
echo "30-windows: passed in $(( $(date +%s) - step_start )) s"
