#!/usr/bin/env bash
# Windows cross build (mingw-w64) and its checks under Wine. The checks are C++ tests:
# corvane_wine_tests (tests/wine, a native GoogleTest program built in build/) runs,
# each against Wine on a private Xvfb display of its own,
#   - the Windows build's check programs (the Win32 backend, the program shell, file
#     transfer and the control port, the settings program's system parts and update
#     check: *_wintest.exe),
#   - corvane.exe's command line (--version, fingerprint with a non-ASCII data folder,
#     send with nothing listening),
#   - corvane-settings.exe's window and pages (screenshots kept in build-win/screenshots/)
#     and an update found, downloaded and started by its tests' build,
#   - the service against Wine's service manager, and corvane.exe with the Linux corvane:
#     input, clipboard text and images, and `corvane send` each way.
# This script builds them, makes the Wine prefix once, runs the test program (in a
# network namespace of its own where possible, so that the control port 127.0.0.1:24851
# is its own) and ends what it started.
#
#   build-win/   the cross build (toolchain cmake/mingw-w64.cmake) of every target,
#                warnings as errors: bin/ what a user installs, tests/bin/ the checks
#   build/       the native corvane and corvane_wine_tests (the dev preset)
#   cache        ${XDG_CACHE_HOME:-~/.cache}/corvane: the mingw OpenSSL, libpng, libcurl and
#                GLFW builds, Dear ImGui's source and the Wine prefix, all kept outside the
#                repository and reused
#
# Fails when a build fails, when Wine or Xvfb is missing, or when a test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${CORVANE_JOBS:-4}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
mkdir -p "$cache"
step_start=$(date +%s)

for tool in wine wineboot wineserver Xvfb; do
  command -v "$tool" > /dev/null || { echo "30-windows: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# ---- builds ----------------------------------------------------------------------------------
# scripts/windows-build.sh: the cross build (its first configure builds the mingw
# libraries into the cache; CORVANE_MINGW_OPENSSL and its kin name other builds). The
# test script starts it early in the background; then this finds it up to date.
echo "30-windows: cross build (build-win)"
CORVANE_JOBS=$jobs bash scripts/windows-build.sh
echo "30-windows: the test program and the Linux corvane (build)"
[ -f build/CMakeCache.txt ] || cmake --preset dev > /dev/null
cmake --build build -j "$jobs" --target corvane corvane_wine_tests

# ---- Wine -------------------------------------------------------------------------------------
# CORVANE_WINEPREFIX: a prefix of its own, so that runs side by side do not end each
# other's Wine processes (every test, and this script at its end, runs wineserver -k).
export WINEPREFIX="${CORVANE_WINEPREFIX:-$cache/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono / Gecko prompts
export LC_ALL=C.UTF-8  # arguments reach Windows programs as UTF-16 through the locale
logdir=$(mktemp -d)
xvfb_pid=""
stop_wineserver() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  timeout 60 wineserver -w > /dev/null 2>&1 || true
}
cleanup() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$logdir"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # The first Wine command of a prefix fixes the size of its desktop: it runs on a
  # display of the tests' size (Xvfb picks a free display and writes its number once it
  # takes connections).
  echo "30-windows: creating the Wine prefix $WINEPREFIX (once)"
  mkfifo "$logdir/displayfd"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$logdir/displayfd" > "$logdir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display=""
  read -r -t 15 display <"$logdir/displayfd" || true
  [ -n "$display" ] || { echo "30-windows: Xvfb did not start" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }
  DISPLAY=":$display" timeout 300 wineboot -i > "$logdir/wineboot.log" 2>&1 || { cat "$logdir/wineboot.log" >&2; exit 1; }
  stop_wineserver
  kill "$xvfb_pid" 2> /dev/null || true
  xvfb_pid=""
fi

# ---- the tests --------------------------------------------------------------------------------
# Wine creates its sockets in the wineserver, so a Wine program is in the network of the
# wineserver it talks to: the prefix's wineserver is ended first, so the tests start one
# inside their network namespace (isolate, where the system allows one).
echo "30-windows: the Windows build under Wine (corvane_wine_tests)"
isolate=()
if unshare -n sh -c 'ip link set lo up' > /dev/null 2>&1; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
fi
stop_wineserver
tests_start=$(date +%s)
rc=0
CORVANE_WIN_EXE="$root/build-win/bin/corvane.exe" CORVANE_WINE_PROBE="$root/build-win/tests/bin/corvane_wine_probe.exe" \
  CORVANE_BIN="$root/build/bin/corvane" timeout 1800 "${isolate[@]}" "$root/build/bin/corvane_wine_tests" \
  > "$logdir/wine-tests.log" 2>&1 || rc=$?
grep -a -E '^(PASS|FAIL|SKIP) |^\[ +(OK|FAILED) +\]' "$logdir/wine-tests.log" || true
if [ "$rc" -ne 0 ]; then
  cat "$logdir/wine-tests.log" >&2
  echo "30-windows: the Wine tests failed (exit code $rc; screenshots in build-win/screenshots)" >&2
  exit 1
fi
echo "30-windows: Wine tests passed in $(( $(date +%s) - tests_start )) s"
echo "30-windows: passed in $(( $(date +%s) - step_start )) s"
