#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs each of them. Every bench
# prints its figures beside a baseline measured in the same run.
# Extra arguments go to every Google Benchmark binary (e.g. --benchmark_filter=codec).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF >/dev/null
cmake --build build-bench -j4

# One line per bench binary in build-bench/bin; append new benches here.
benches=(
  corvane_codec_bench
)

for b in "${benches[@]}"; do
  echo "== $b"
  "build-bench/bin/$b" "$@"
done
