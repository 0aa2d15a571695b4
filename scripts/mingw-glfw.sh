#!/usr/bin/env bash
# Builds GLFW for the Windows cross build (mingw-w64, static) from Debian's own
# `glfw3` source package, verified against the signed index. The result is cached
# outside the repository; prints the install prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-glfw"
mkdir -p "$cache"
exec 8> "$cache/.mingw-glfw.lock"
flock 8
if [ -f "$prefix/lib/libglfw3.a" ]; then
  echo "$prefix"
  exit 0
fi

tarball=$(bash scripts/debian-source.sh glfw3 | tail -1)
work=$(mktemp -d "$cache/glfw-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -xf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build "$work/build" -j"$(nproc)" >&2
cmake --install "$work/build" >&2
echo "$prefix"
