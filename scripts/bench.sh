#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers, in build-bench/) and runs each,
# printing its figures next to a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
echo "== configure (build-bench/, Release)"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF >/dev/null
echo "== build"
cmake --build build-bench -j "$(nproc)"

echo "== end-to-end input latency"
./build-bench/bin/e2e_latency
