#!/usr/bin/env bash
# Builds a CMake project for the Windows cross build (mingw-w64, static, Release) from
# one of Debian's source packages, verified against the signed index, and installs it
# into the dependency cache outside the repository. Prints the install prefix on its
# last line; a prefix that already holds the built library is reused.
#
#   bash scripts/mingw-cmake-package.sh <name> <debian source> <library under prefix> [cmake options...]
#
# <name> names the prefix (mingw-<name>) and its lock; the options are the project's own.
# CORVANE_JOBS: parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1 source=$2 library=$3
shift 3

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-$name"
mkdir -p "$cache"
exec 8> "$cache/.mingw-$name.lock"
flock 8
if [ -f "$prefix/$library" ]; then
  echo "$prefix"
  exit 0
fi

tarball=$(bash scripts/debian-source.sh "$source" | tail -1)
work=$(mktemp -d "$cache/$name-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -xf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@" >&2
cmake --build "$work/build" -j "${CORVANE_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
echo "$prefix"
