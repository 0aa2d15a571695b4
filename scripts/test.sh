#!/usr/bin/env bash
# Installs what is needed, builds everything with sanitizers and runs every test.
# Extra test stages (fuzzing, the Windows cross build, ...) live in scripts/test-steps/
# and run in name order after the native test suite. Each stage prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
run_start=$SECONDS
stage_start=$SECONDS
stage_done() {
  echo "-- $1 took $(( SECONDS - stage_start )) s"
  stage_start=$SECONDS
}

bash scripts/install-deps.sh
stage_done "install"

# The Windows cross build needs nothing of the native one. It starts now, niced, in a
# session of its own (so that it can be stopped as a whole), and runs beside the native
# build, the tests and fuzzing, taking the CPU they leave idle (configure runs, links and
# tests waiting on processes and sockets). Where the kernel
# schedules each session as a group (Linux's autogroup) the two share the cores evenly
# instead. The Windows stage waits for it.
windows_log=$(mktemp)
setsid nice -n 19 bash -c 'SECONDS=0; rc=0; bash scripts/windows-build.sh || rc=$?
  echo "-- the Windows cross build took $SECONDS s in the background"; exit $rc' > "$windows_log" 2>&1 &
windows_build=$!
stop_windows_build() {
  if [ -n "$windows_build" ]; then kill -- "-$windows_build" 2> /dev/null || true; fi
  rm -f "$windows_log"
}
trap stop_windows_build EXIT
wait_windows_build() {
  local rc=0
  wait "$windows_build" || rc=$?
  windows_build=""
  if [ "$rc" -ne 0 ]; then
    cat "$windows_log"
    echo "the Windows cross build failed (exit code $rc)"
    exit 1
  fi
  tail -n 1 "$windows_log"
}

jobs=$(nproc)
echo "== configure (build/, ASan + UBSan: the dev preset)"
cmake --preset dev >/dev/null
echo "== build"
cmake --build build -j "$jobs"
stage_done "configure and build"

echo "== unit and end-to-end tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Most cases spend their time waiting on other processes, X servers and sockets: twice
# as many at once as there are cores keeps the cores busy.
ctest --test-dir build --output-on-failure -j "$(( jobs * 2 ))" --timeout 600
stage_done "tests"

for step in scripts/test-steps/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step" .sh)"
  if [ "$(basename "$step")" = 30-windows.sh ] && [ -n "$windows_build" ]; then wait_windows_build; fi
  (cd "$root" && bash "$step")
  stage_done "$(basename "$step" .sh)"
done
echo "== all tests passed in $(( SECONDS - run_start )) s"
