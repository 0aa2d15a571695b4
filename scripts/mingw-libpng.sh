#!/usr/bin/env bash
# Builds libpng for the Windows cross build (mingw-w64, static) from Debian's own
# source package, verified against the signed index, with zlib from
# libz-mingw-w64-dev. The result is cached outside the repository; prints the
# install prefix on its last line.
# CORVANE_JOBS: parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-libpng"
mkdir -p "$cache"
exec 8> "$cache/.mingw-libpng.lock"
flock 8
if [ -f "$prefix/lib/libpng16.a" ] || [ -f "$prefix/lib/libpng.a" ]; then
  echo "$prefix"
  exit 0
fi

tarball=$(bash scripts/debian-source.sh libpng1.6 | tail -1)
work=$(mktemp -d "$cache/libpng-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -xzf "$tarball" -C "$work/src" --strip-components=1
sysroot=/usr/x86_64-w64-mingw32
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build "$work/build" -j "${CORVANE_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
echo "$prefix"
