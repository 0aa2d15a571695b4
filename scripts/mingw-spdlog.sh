#!/usr/bin/env bash
# Builds spdlog for the Windows cross build (mingw-w64, static, over the fmt of
# scripts/mingw-fmt.sh) from Debian's own `spdlog` source package, verified against the
# signed index: the same version as the libspdlog-dev headers of the native build.
# Compiled once, so that the files of the cross build do not each compile spdlog's
# implementation. The result is cached outside the repository; prints the install
# prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-spdlog"
mkdir -p "$cache"
exec 8> "$cache/.mingw-spdlog.lock"
flock 8
if [ -f "$prefix/lib/libspdlog.a" ]; then
  echo "$prefix"
  exit 0
fi

fmt_prefix=${CORVANE_MINGW_FMT:-$(bash scripts/mingw-fmt.sh | tail -1)}
tarball=$(bash scripts/debian-source.sh spdlog | tail -1)
work=$(mktemp -d "$cache/spdlog-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -xf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
  -DCMAKE_FIND_ROOT_PATH="/usr/x86_64-w64-mingw32;$fmt_prefix" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -Dfmt_DIR="$fmt_prefix/lib/cmake/fmt" \
  -DSPDLOG_BUILD_SHARED=OFF -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF -DSPDLOG_BUILD_TESTS=OFF \
  -DSPDLOG_BUILD_BENCH=OFF -DSPDLOG_INSTALL=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >&2
cmake --build "$work/build" -j"$(nproc)" >&2
cmake --install "$work/build" >&2
echo "$prefix"
