#!/usr/bin/env bash
# Windows cross build (mingw-w64) and checks under Wine: the Win32 backend's smoke test,
# the program shell's, the file transfer and control port's (a send request through the
# control port, its file opened as the caller and received whole) and the settings
# program's Windows checks (the settings program's
# system information and diagnostics report, and the update check and installer download
# against an HTTPS server inside the check program, among them), corvane.exe itself
# (--version, fingerprint with a non-ASCII data folder, send with nothing listening),
# corvane-settings.exe (its window opens, shows its pages and is saved as screenshots in
# build-win/screenshots/), then the service against Wine's service manager and
# corvane.exe with the Linux corvane: input, clipboard text and images, and
# `corvane send` each way (tests/wine, a native test program built in build/; in a
# network namespace of its own where possible, so that the control port 127.0.0.1:24851
# is its own).
#
#   build-win/   the cross build (toolchain cmake/mingw-w64.cmake) of every target,
#                warnings as errors
#   cache        ${XDG_CACHE_HOME:-~/.cache}/corvane: the mingw OpenSSL, libpng, libcurl and
#                GLFW builds, Dear ImGui's source and the Wine prefix, all kept outside the
#                repository and reused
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

# ---- cross build (the windows preset) ------------------------------------------------------
# Its first configure builds OpenSSL, libpng, libcurl and GLFW for mingw from Debian's
# sources into the cache; CORVANE_MINGW_OPENSSL and its kin name other builds.
echo "30-windows: cross build (build-win)"
cmake --preset windows > /dev/null
cmake --build --preset windows -j "$jobs"
exe="$root/build-win/bin/corvane_platform_wintest.exe"
app_test="$root/build-win/bin/corvane_app_wintest.exe"
services_test="$root/build-win/bin/corvane_services_wintest.exe"
settings_test="$root/build-win/bin/corvane_settings_wintest.exe"
settings_system_test="$root/build-win/bin/corvane_settings_system_wintest.exe"
update_test="$root/build-win/bin/corvane_settings_update_wintest.exe"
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
# Wine creates its sockets in the wineserver, so a Wine program is in the network of the
# wineserver it talks to: before and after a run in a network namespace of its own
# (isolate, where the system allows one) the prefix's wineserver is ended, so the run
# starts one inside and the steps after it start one outside again.
stop_wineserver() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  timeout 60 wineserver -w > /dev/null 2>&1 || true
}
isolate=()
if unshare -n sh -c 'ip link set lo up' > /dev/null 2>&1; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
fi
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
checks "file transfer and control port" "$services_test" services-wintest
checks "settings program" "$settings_test" settings-wintest
checks "settings system information and diagnostics report" "$settings_system_test" settings-system-wintest
checks "update check and installer download" "$update_test" settings-update-wintest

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

# send with nothing listening on 127.0.0.1:24851 (the product's fixed control port), so
# that no Corvane instance or other test run on this machine can answer: in a network
# namespace of its own where possible; else this check holds the port itself, bound and
# never listening (a connection is refused and nothing else can bind it meanwhile), and
# fails when another program has it.
code=0
if [ ${#isolate[@]} -gt 0 ]; then
  stop_wineserver
  (cd "$work" && timeout 60 "${isolate[@]}" wine "$corvane" send x.txt) \
    > "$logdir/send.out" 2> "$logdir/send.err" || code=$?
  stop_wineserver
else
  hold_port='
import socket, subprocess, sys
held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
try:
    held.bind(("127.0.0.1", 24851))
except OSError as e:
    with open(sys.argv[1], "w") as f:
        f.write(f"127.0.0.1:24851 is taken by another program ({e.strerror}) and no network namespace is available\n")
    sys.exit(1)
sys.exit(subprocess.call(sys.argv[2:]))
'
  (cd "$work" && timeout 60 python3 -c "$hold_port" "$logdir/port.err" wine "$corvane" send x.txt) \
    > "$logdir/send.out" 2> "$logdir/send.err" || code=$?
fi
send_err=$(tr -d '\r' < "$logdir/send.err")
if [ -s "$logdir/port.err" ]; then
  fail "send without an instance cannot be checked: $(cat "$logdir/port.err")"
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

# ---- corvane-settings.exe ----------------------------------------------------------------
# The window opens on the Wine desktop at 1120 x 740 and shows its pages; the widget file
# it writes (CORVANE_SETTINGS_WIDGETS) says where its entries are and when a frame was
# drawn; screenshots of the display are checked at a few pixels and kept.
echo "30-windows: corvane-settings.exe under Wine"
settings_exe="$root/build-win/bin/corvane-settings.exe"
shots="$root/build-win/screenshots"
mkdir -p "$shots"
sdir="$logdir/settings"
mkdir -p "$sdir"
printf 'name = "winbox"\n[server]\n' > "$sdir/corvane.toml"
printf 'check_automatically = false\n' > "$sdir/settings-app.toml"  # no request leaves this machine
widgets="$sdir/widgets.txt"
(cd "$sdir" && CORVANE_SETTINGS_WIDGETS="$widgets" exec timeout 300 wine "$settings_exe" --config "Z:${sdir//\//\\}\\corvane.toml" \
  > "$sdir/out.log" 2> "$sdir/err.log") &
settings_pid=$!
disown $!  # ended below (or by wineserver -k at the end), without a job notice
settings_failed=0
sfail() {
  echo "FAIL corvane-settings.exe: $1" >&2
  settings_failed=1
}
# wait_until SECONDS COMMAND...: polls COMMAND every 0.2 s; false when it never succeeds.
wait_until() {
  local limit=$(( $1 * 5 ))
  shift
  for _ in $(seq "$limit"); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}
has_widget() { grep -q -P "^$1\t$2\t" "$widgets" 2> /dev/null; }
# widget_centre LABEL: "X Y" of an item's centre in window coordinates.
widget_centre() { awk -F'\t' -v l="$1" '$1 == "item" && $2 == l { printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2 }' "$widgets" | tail -1; }
# pixel SHOT X Y: the colour as RRGGBB.
pixel() { convert "$1" -format '%[hex:u.p{'"$2,$3"'}]' info: | cut -c1-6; }
shot() { import -window root "$sdir/screen.png"; }
# frame_check NAME ENTRY: the picture of the page NAME, whose navigation ENTRY is selected.
frame_check() {
  local name=$1 entry=$2 ex ey
  read -r ex ey <<< "$(widget_centre "$entry")"
  xdotool mousemove 0 0
  local selected=$(( wx + ex + 94 )) row=$(( wy + ey ))
  ok_pixels() {
    shot
    [ "$(pixel "$sdir/screen.png" "$selected" "$row")" = "6366F1" ] &&
      [ "$(pixel "$sdir/screen.png" $(( wx + 5 )) $(( wy + wh - 60 )))" = "0F172A" ]
  }
  if ! wait_until 30 ok_pixels; then
    sfail "$name: the selected entry or the navigation has the wrong colour"
  fi
  convert "$sdir/screen.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$shots/windows-$name.png"
  local nav_edge page_edge page
  nav_edge=$(pixel "$sdir/screen.png" $(( wx + 219 )) $(( wy + wh - 60 )))
  page_edge=$(pixel "$sdir/screen.png" $(( wx + 220 )) $(( wy + wh - 60 )))
  page=$(pixel "$sdir/screen.png" $(( wx + 226 )) $(( wy + 30 )))
  [ "$nav_edge" = "0F172A" ] && [ "$page_edge" = "F5F7FB" ] && [ "$page" = "F5F7FB" ] ||
    sfail "$name: navigation 220 points wide on the page colour (got $nav_edge, $page_edge, $page)"
}
if ! wait_until 90 has_widget item Overview; then
  sfail "no frame drawn: $(tr -d '\r' < "$sdir/err.log")"
else
  win=$(xdotool search --name '^Corvane$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$win" | sed 's/^/w/')"
  wx=$wX wy=$wY ww=$wWIDTH wh=$wHEIGHT
  [ "$ww" = 1120 ] && [ "$wh" = 740 ] || sfail "the window is ${ww}x${wh}, not 1120x740"
  frame_check overview Overview
  read -r ex ey <<< "$(widget_centre Settings)"
  xdotool mousemove $(( wx + ex )) $(( wy + ey )) click 1
  wait_until 30 has_widget text "This computer" || sfail "the Settings page did not open"
  frame_check general Settings
  read -r ex ey <<< "$(widget_centre "System Information")"
  xdotool mousemove $(( wx + ex )) $(( wy + ey )) click 1
  wait_until 30 has_widget text "System requirements" || sfail "the System Information tab did not open"
  has_widget text "Operating system" || sfail "the System Information tab shows no rows"
  frame_check system-information Settings
  read -r ex ey <<< "$(widget_centre Documentation)"
  xdotool mousemove $(( wx + ex )) $(( wy + ey )) click 1
  wait_until 30 has_widget text "Corvane Documentation" || sfail "the Documentation page did not open"
  frame_check documentation Documentation
fi
if [ -s "$sdir/err.log" ]; then sfail "it wrote to standard error: $(tr -d '\r' < "$sdir/err.log")"; fi
if [ "$settings_failed" -ne 0 ]; then
  echo "30-windows: corvane-settings.exe checks failed (screenshots in $shots)" >&2
  exit 1
fi
echo "PASS corvane-settings.exe: window 1120x740, Overview, General, System Information and Documentation (screenshots in $shots)"

# ---- an update found, downloaded, checked and started; the window closes ---------------
# The tests' build of the program (corvane-settings-testbuild.exe) trusts the certificate
# authority of the feed server, an HTTPS server on 127.0.0.1 inside a Windows program.
# Its automatic check at start finds version 1.2, whose installer is the stand-in
# installer: it is downloaded, checked against its SHA-256 and started (it leaves
# started.txt in its folder), and the window closes.
echo "30-windows: corvane-settings-testbuild.exe: an update is installed"
kill "$settings_pid" 2> /dev/null || true  # one window titled Corvane at a time
no_window() { ! xdotool search --name '^Corvane$' > /dev/null 2>&1; }
wait_until 30 no_window || sfail "the first window did not close"
udir="$logdir/update"
mkdir -p "$udir"
winpath() { echo "Z:${1//\//\\}"; }
(cd "$udir" && timeout 600 wine "$root/build-win/bin/corvane_settings_feed_server.exe" "$(winpath "$udir/ready.txt")" \
  "$(winpath "$udir/stop")" > "$udir/feed.log" 2>&1) &
disown $!
stop_feed() { touch "$udir/stop"; }
if ! wait_until 60 test -s "$udir/ready.txt"; then
  sfail "the feed server did not start: $(tr -d '\r' < "$udir/feed.log")"
else
  source_url=$(sed -n 1p "$udir/ready.txt" | tr -d '\r')
  authority=$(sed -n 2p "$udir/ready.txt" | tr -d '\r')
  printf 'name = "winbox"\n[server]\n' > "$udir/corvane.toml"
  printf 'updates_url = "%s"\ncheck_automatically = true\n' "$source_url" > "$udir/settings-app.toml"
  widgets="$udir/widgets.txt"  # read by has_widget and widget_centre
  (cd "$udir" && CORVANE_SETTINGS_WIDGETS="$widgets" CORVANE_TEST_AUTHORITIES="$authority" timeout 300 \
    wine "$root/build-win/bin/corvane-settings-testbuild.exe" --config "$(winpath "$udir/corvane.toml")" \
    > "$udir/out.log" 2> "$udir/err.log"; echo $? > "$udir/exit-code") &
  disown $!
  update_button=$'\u2B06  Update available'
  if ! wait_until 90 has_widget item "$update_button"; then
    sfail "the automatic check found no update: $(tr -d '\r' < "$udir/err.log") $(cat "$widgets" 2> /dev/null)"
  else
    win=$(xdotool search --name '^Corvane$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$win" | sed 's/^/w/')"
    wx=$wX wy=$wY ww=$wWIDTH wh=$wHEIGHT
    read -r ex ey <<< "$(widget_centre "$update_button")"
    xdotool mousemove $(( wx + ex )) $(( wy + ey )) click 1
    if ! wait_until 30 has_widget item "Download and install 1.2"; then
      sfail "the Updates tab did not show version 1.2"
    else
      xdotool mousemove 0 0
      wait_until 10 has_widget text "A release for the Windows check." || sfail "the release notes are missing"
      shot
      convert "$sdir/screen.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$shots/windows-updates.png"
      read -r ex ey <<< "$(widget_centre "Download and install 1.2")"
      xdotool mousemove $(( wx + ex )) $(( wy + ey )) click 1
      if ! wait_until 60 test -s "$udir/exit-code"; then
        shot
        convert "$sdir/screen.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$shots/windows-updates-outcome.png"
        sfail "the window did not close after the download; it shows: $(cut -f2 "$widgets" | tail -8 | tr '\n' '|')"
      elif [ "$(cat "$udir/exit-code")" != 0 ]; then
        sfail "corvane-settings-testbuild.exe ended with $(cat "$udir/exit-code"): $(tr -d '\r' < "$udir/err.log")"
      fi
      # The stand-in installer's note, in the folder the installer was saved in.
      installer_ran() {
        started=$(find "$WINEPREFIX/drive_c" -path '*corvane-update-*' -name started.txt -newer "$udir/ready.txt" \
          2> /dev/null | head -1)
        [ -n "$started" ] && [ -s "$started" ]
      }
      if ! wait_until 30 installer_ran; then
        sfail "the downloaded installer did not run"
      elif ! tr -d '\0\r' < "$started" | grep -a -q 'CorvaneSetup-1\.2\.exe'; then
        sfail "started.txt names another program: $(tr -d '\0\r' < "$started")"
      fi
    fi
  fi
fi
stop_feed
if [ "$settings_failed" -ne 0 ]; then
  echo "30-windows: the update check and installer start of the window failed (screenshots in $shots)" >&2
  exit 1
fi
echo "PASS corvane-settings-testbuild.exe: the automatic check found 1.2, the installer was downloaded and started, the window closed"

# ---- the service and the Linux build together ---------------------------------------------
echo "30-windows: the service and the Linux build with corvane.exe, under Wine"
[ -f build/CMakeCache.txt ] || cmake --preset dev > /dev/null
cmake --build build -j "$jobs" --target corvane corvane_wine_tests
wine_start=$(date +%s)
rc=0
[ ${#isolate[@]} -eq 0 ] || stop_wineserver
CORVANE_WIN_EXE="$corvane" CORVANE_WINE_PROBE="$root/build-win/bin/corvane_wine_probe.exe" \
  CORVANE_BIN="$root/build/bin/corvane" timeout 900 "${isolate[@]}" "$root/build/bin/corvane_wine_tests" \
  > "$logdir/wine-tests.log" 2>&1 || rc=$?
grep -a -E '^\[ +(OK|FAILED) +\]' "$logdir/wine-tests.log" || true
if [ "$rc" -ne 0 ]; then
  cat "$logdir/wine-tests.log" >&2
  echo "30-windows: the Wine tests failed (exit code $rc)" >&2
  exit 1
fi
echo "30-windows: Wine tests passed in $(( $(date +%s) - wine_start )) s"
echo "30-windows: passed in $(( $(date +%s) - step_start )) s"
