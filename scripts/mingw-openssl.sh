#!/usr/bin/env bash
# Builds OpenSSL for the Windows cross build (mingw-w64, static) from Debian's own
# source package, verified by apt against the signed index. The result is cached
# outside the repository; prints the install prefix on its last line.
# CORVANE_JOBS: parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-openssl"
mkdir -p "$cache"
exec 8> "$cache/.mingw-openssl.lock"
flock 8
if [ -f "$prefix/lib64/libssl.a" ] || [ -f "$prefix/lib/libssl.a" ]; then
  echo "$prefix"
  exit 0
fi

tarball=$(bash scripts/debian-source.sh openssl | tail -1)
work=$(mktemp -d "$cache/openssl-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work" --strip-components=1
(
  cd "$work"
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests \
    --prefix="$prefix" --libdir=lib >&2
  make -j "${CORVANE_JOBS:-$(nproc)}" build_libs >&2
  make install_dev >&2
)
echo "$prefix"
