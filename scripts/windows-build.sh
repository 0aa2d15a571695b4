#!/usr/bin/env bash
# The Windows cross build (the windows preset: mingw-w64, -O2, warnings as errors) into
# build-win/. Its first configure builds OpenSSL, libpng, GLFW, FriBidi, fmt, spdlog and libcurl
# for mingw from Debian's sources into ${XDG_CACHE_HOME:-~/.cache}/corvane.
# The programs a user installs land in build-win/bin/ (stripped; their symbols in
# build-win/debug/), the check programs run under Wine in build-win/tests/bin/.
# CORVANE_JOBS: parallel jobs, of the build and of those libraries' builds (default: the
# number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export CORVANE_JOBS=${CORVANE_JOBS:-$(nproc)}
cmake --preset windows > /dev/null
cmake --build --preset windows -j "$CORVANE_JOBS"
