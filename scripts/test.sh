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
  (cd "$root" && bash "$step")
  stage_done "$(basename "$step" .sh)"
done
echo "== all tests passed in $(( SECONDS - run_start )) s"
