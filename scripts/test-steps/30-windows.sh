#!/usr/bin/env bash
# Windows cross build (mingw-w64) and checks under Wine: the Win32 backend's smoke test,
# the program shell's and the settings program's Windows checks, and corvane.exe itself (--version, fingerprint
# with a non-ASCII data folder, send with nothing listening).
#
#   build-win/   the cross build (toolchain cmake/mingw-w64.cmake) of every target,
#                warnings as errors
#   cache        ${XDG_CACHE_HOME:-~/.cache}/corvane: the mingw OpenSSL and libpng builds and the
#                Wine prefix, kept outside the repository and reused
#
# Fails when the build fails, when a test program reports a failure or when corvane.exe
# does not behave as expected.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${CORVANE_JOBS:-4}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
mkdir -p "$cache"
step_start=$(date +%s)

# ---- OpenSSL and libpng for mingw (not packaged): built once from Debian's source packages ----
ossl_prefix=${CORVANE_MINGW_OPENSSL:-$(bash scripts/mingw-openssl.sh | tail -1)}
png_prefix=${CORVANE_MINGW_LIBPNG:-$(bash scripts/mingw-libpng.sh | tail -1)}

# ---- cross build -------------------------------------------------------------------
echo "30-windows: cross build (build-win)"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCORVANE_MINGW_OPENSSL="$ossl_prefix" -DCORVANE_MINGW_LIBPNG="$png_prefix" -DCORVANE_TESTS=OFF > /dev/null
cmake --build build-win -j "$jobs"
exe="$root/build-win/bin/corvane_platform_wintest.exe"
app_test="$root/build-win/bin/corvane_app_wintest.exe"
settings_test="$root/build-win/bin/corvane_settings_wintest.exe"
corvane="$root/build-win/bin/corvane.exe"

# ---- Wine on a private Xvfb display ------------------------------------------------------
# CORVANE_WINEPREFIX: a prefix of its own, so that runs side by side do not end each
# other's Wine processes (the step ends with wineserver -k).
export WINEPREFIX="${CORVANE_WINEPREFIX:-$cache/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono / Gecko prompts
export LC_ALL=C.UTF-8  # arguments reach Windows programs as UTF-16 through the locale
logdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$logdir"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes connections.
mkfifo "$logdir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$logdir/displayfd" > "$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 15 display <"$logdir/displayfd" || true
[ -n "$display" ] || { echo "30-windows: Xvfb did not start" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }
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

# checks WHAT EXE NAME: runs a check program that prints PASS/FAIL lines and "ALL PASSED".
checks() {
  local what=$1 exe=$2 log="$logdir/$3.log" rc=0
  echo "30-windows: $what checks under Wine"
  timeout 180 wine "$exe" > "$log" 2>&1 || rc=$?
  grep -a -E '^(PASS|FAIL|SKIP|ALL PASSED)' "$log" | tr -d '\r'
  if [ "$rc" -ne 0 ] || ! grep -q '^ALL PASSED' "$log"; then
    echo "30-windows: the $what checks failed (exit code $rc)" >&2
    tr -d '\r' < "$log" >&2
    exit 1
  fi
}
checks "program shell" "$app_test" app-wintest
checks "settings program" "$settings_test" settings-wintest

# ---- corvane.exe -------------------------------------------------------------------------
echo "30-windows: corvane.exe under Wine"
failed=0
fail() {
  echo "FAIL corvane.exe: $1" >&2
  failed=1
}
# run NAME ARGS...: runs corvane.exe in $work with its outputs in $logdir/NAME.out and
# NAME.err; the exit code lands in $code.
work="$logdir/work"
mkdir -p "$work"
run() {
  local name=$1
  shift
  code=0
  (cd "$work" && timeout 60 wine "$corvane" "$@") > "$logdir/$name.out" 2> "$logdir/$name.err" || code=$?
}
# Keeps the Wine server up between the runs, so none of them carries its start-up notices.
timeout 60 wine cmd /c exit > /dev/null 2>&1 || true

run version --version
[ "$code" -eq 0 ] || fail "--version exited with $code"
[ "$(cat "$logdir/version.out")" = "corvane 1.0.2602" ] && [ "$(tail -c1 "$logdir/version.out" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "--version printed '$(cat "$logdir/version.out")'"

# A relative data folder with a name outside every ANSI code page.
data=$'Daten \u00e4\u20ac\U0001F600'
hex64='^[0-9a-f]{64}$'
run fingerprint1 --data-dir "$data" fingerprint
first=$(cat "$logdir/fingerprint1.out")
[ "$code" -eq 0 ] || fail "fingerprint exited with $code: $(cat "$logdir/fingerprint1.err")"
[[ "$first" =~ $hex64 ]] && [ "$(wc -c < "$logdir/fingerprint1.out")" -eq 65 ] ||
  fail "fingerprint printed '$first' (want 64 lowercase hex digits and a line feed)"
[ "$(cat "$work/$data/fingerprint.txt" 2> /dev/null)" = "$first"$'\r' ] &&
  [ "$(wc -c < "$work/$data/fingerprint.txt")" -eq 66 ] || fail "fingerprint.txt does not hold the fingerprint and CR LF"
[ -s "$work/$data/identity/cert.der" ] && [ -s "$work/$data/identity/key.der" ] ||
  fail "identity\\cert.der and identity\\key.der were not written"
run fingerprint2 --data-dir "$data" fingerprint
[ "$code" -eq 0 ] && [ "$(cat "$logdir/fingerprint2.out")" = "$first" ] ||
  fail "a second fingerprint run printed '$(cat "$logdir/fingerprint2.out")' (exit code $code)"

# send with nothing listening: run in a network namespace of its own where possible, so
# that a Corvane instance elsewhere on this machine cannot answer.
isolate=()
if unshare -n sh -c 'ip link set lo up' > /dev/null 2>&1; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
fi
code=0
(cd "$work" && timeout 60 "${isolate[@]}" wine "$corvane" send x.txt) > "$logdir/send.out" 2> "$logdir/send.err" || code=$?
send_err=$(tr -d '\r' < "$logdir/send.err")
if [ ${#isolate[@]} -eq 0 ] && [ "$code" -eq 0 ]; then
  echo "SKIP corvane.exe send: something listens on the control port and no network namespace is available"
else
  [ "$code" -eq 1 ] || fail "send exited with $code"
  [ "$(wc -l < "$logdir/send.err")" -eq 1 ] && [[ "$send_err" == "Error: is Corvane running? ("* ]] && [ ! -s "$logdir/send.out" ] ||
    fail "send reported '$send_err'"
fi

if [ "$failed" -ne 0 ]; then
  echo "30-windows: corvane.exe checks failed" >&2
  exit 1
fi
echo "PASS corvane.exe: --version, fingerprint (stdout, fingerprint.txt, identity files, stable), send without an instance"
echo "30-windows: passed in $(( $(date +%s) - step_start )) s"
