#!/usr/bin/env bash
# Builds spdlog for the Windows cross build, over the fmt of scripts/mingw-fmt.sh, from
# Debian's own `spdlog` source package: the same version as the libspdlog-dev headers of
# the native build. Compiled once, so that the files of the cross build do not each
# compile spdlog's implementation. Prints the install prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt_prefix=${CORVANE_MINGW_FMT:-$(bash scripts/mingw-fmt.sh | tail -1)}
exec bash scripts/mingw-cmake-package.sh spdlog spdlog lib/libspdlog.a \
  -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$fmt_prefix" \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -Dfmt_DIR="$fmt_prefix/lib/cmake/fmt" \
  -DSPDLOG_BUILD_SHARED=OFF -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF \
  -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_INSTALL=ON
