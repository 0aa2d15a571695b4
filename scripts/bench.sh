#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs each of them. Every bench
# prints its figures beside a baseline measured in the same run.
# Extra arguments go to every Google Benchmark binary (e.g. --benchmark_filter=codec).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
echo "== configure (build-bench/, Release: the bench preset)"
cmake --preset bench >/dev/null
echo "== build"
cmake --build build-bench -j "$(nproc)"

# Google Benchmark binaries in build-bench/bin; append new ones here.
benches=(
  corvane_codec_bench
  corvane_tls_bench
  corvane_docs_bench
  corvane_updates_tab_bench
)
for b in "${benches[@]}"; do
  echo "== $b"
  "build-bench/bin/$b" "$@"
done

echo "== end-to-end input latency"
./build-bench/bin/e2e_latency

echo "== clipboard with a 4K screenshot"
./build-bench/bin/clipboard_bench
echo "== an idle instance with a 4K screenshot on its clipboard"
./build-bench/bin/clipboard_idle

echo "== what Corvane costs: CPU per pointer move at home and focused, idle wake-ups"
./build-bench/bin/cost_bench
echo "== file transfer over loopback, and input latency during it"
./build-bench/bin/transfer_bench
echo "== the pointer idle, with two cores busy, beside a transfer over loopback (also on two processors) and paced links (small and deep queues), and beside a build"
./build-bench/bin/pointer_bench
echo "== settings window: first frame, idle frames and idle CPU"
./build-bench/bin/settings_window
# Its length in minutes: CORVANE_SOAK_MINUTES (5 by default; 30 before a release).
echo "== input soak: random input across both displays with a fault every minute"
./build-bench/bin/input_soak --minutes "${CORVANE_SOAK_MINUTES:-5}"
