#!/usr/bin/env bash
# Builds libcurl for the Windows cross build (mingw-w64, static) from Debian's own
# source package: the upstream tarball with Debian's patches of the OpenSSL flavour
# (its security fixes), both verified by apt against the signed index. TLS through
# the mingw OpenSSL of scripts/mingw-openssl.sh, which the program then points at the
# Windows certificate store; zlib from libz-mingw-w64-dev. HTTP and HTTPS only.
# The result is cached outside the repository and rebuilt when Debian's source
# changes; prints the install prefix on its last line.
# CORVANE_JOBS: parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-curl"
mkdir -p "$cache"

ossl_prefix=${CORVANE_MINGW_OPENSSL:-$(bash scripts/mingw-openssl.sh | tail -1)}
orig=$(bash scripts/debian-source.sh curl | tail -1)
patches=$(DEBIAN_SOURCE_PART=debian bash scripts/debian-source.sh curl | tail -1)
source_id="$(basename "$orig") $(basename "$patches")"

exec 7> "$cache/.mingw-curl.lock"
flock 7
if [ -f "$prefix/lib/libcurl.a" ] && [ "$(cat "$prefix/.source" 2> /dev/null)" = "$source_id" ]; then
  echo "$prefix"
  exit 0
fi

[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || { echo "mingw-curl: libz-mingw-w64-dev is missing" >&2; exit 1; }
work=$(mktemp -d "$cache/curl-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/debian"
tar -xzf "$orig" -C "$work/src" --strip-components=1
tar -xJf "$patches" -C "$work/debian"
# Debian's series, without its last two patches (they turn the tree into the GnuTLS
# and NSS flavours).
sed -e 's/#.*//' "$work/debian/debian/patches/series" | grep -v '^[[:space:]]*$' | sed '/^90_gnutls\.patch$/,$d' |
  while read -r p; do
    patch -d "$work/src" -p1 -s --no-backup-if-mismatch < "$work/debian/debian/patches/$p" >&2
  done

rm -rf "$prefix"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCORVANE_MINGW_NO_BUILD=ON \
  -DCORVANE_MINGW_OPENSSL="$ossl_prefix" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
  -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNICODE=ON \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >&2
cmake --build "$work/build" -j "${CORVANE_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
echo "$source_id" > "$prefix/.source"
echo "$prefix"
