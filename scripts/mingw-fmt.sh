#!/usr/bin/env bash
# Builds fmt for the Windows cross build (mingw-w64, static) from Debian's own `fmtlib`
# source package, verified against the signed index: the same version as the
# libfmt-dev headers of the native build. Compiled once, so that the files of the cross
# build do not each compile fmt's implementation. The result is cached outside the
# repository; prints the install prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-fmt"
mkdir -p "$cache"
exec 8> "$cache/.mingw-fmt.lock"
flock 8
if [ -f "$prefix/lib/libfmt.a" ]; then
  echo "$prefix"
  exit 0
fi

tarball=$(bash scripts/debian-source.sh fmtlib | tail -1)
work=$(mktemp -d "$cache/fmt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -xf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DBUILD_SHARED_LIBS=OFF -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >&2
cmake --build "$work/build" -j"$(nproc)" >&2
cmake --install "$work/build" >&2
echo "$prefix"
