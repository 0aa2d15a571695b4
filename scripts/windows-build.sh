#!/usr/bin/env bash
# The Windows cross build (the windows preset: mingw-w64, -O2, warnings as errors) into
# build-win/. Its first configure builds OpenSSL, libpng, GLFW, fmt, spdlog and libcurl
# for mingw from Debian's sources into ${XDG_CACHE_HOME:-~/.cache}/corvane.
# CORVANE_JOBS: parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows > /dev/null
cmake --build --preset windows -j "${CORVANE_JOBS:-$(nproc)}"
