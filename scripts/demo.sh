#!/usr/bin/env bash
# Installs what is needed, builds Corvane and shows it running.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON >/dev/null
cmake --build build -j "$(nproc)" --target corvane
./build/bin/corvane --version
