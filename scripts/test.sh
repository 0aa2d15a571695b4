#!/usr/bin/env bash
# Installs what is needed, builds everything with sanitizers and runs every test.
# Extra test stages (fuzzing, the Windows cross build, ...) live in scripts/test-steps/
# and run in name order after the native test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
echo "== configure (build/, ASan + UBSan: the dev preset)"
cmake --preset dev >/dev/null
echo "== build"
cmake --build build -j "$jobs"

echo "== unit and end-to-end tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

for step in scripts/test-steps/*.sh; do
  [ -e "$step" ] || continue
  echo "== $(basename "$step" .sh)"
  (cd "$root" && bash "$step")
done
echo "== all tests passed"
