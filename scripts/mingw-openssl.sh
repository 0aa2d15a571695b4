#!/usr/bin/env bash
# Builds OpenSSL for the Windows cross build (mingw-w64, static) from Debian's own
# source package, verified by apt against the signed index. The result is cached
# outside the repository; prints the install prefix on its last line.
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-openssl"
if [ -f "$prefix/lib64/libssl.a" ] || [ -f "$prefix/lib/libssl.a" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/openssl-src"
rm -rf "$work"
mkdir -p "$work/sources.list.d" "$work/lists/partial"
# A private deb-src list with the same URIs, suites and keys as the system's.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  sed 's/^Types: deb$/Types: deb-src/' "$f" > "$work/sources.list.d/$(basename "$f")"
done
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources.list.d"
          -o "Dir::State::Lists=$work/lists" -qq)
apt-get "${apt_opts[@]}" update >&2
# The upstream tarball's address and SHA-256 as the signed source index gives them.
line=$(cd "$work" && apt-get "${apt_opts[@]}" --print-uris source openssl 2>/dev/null | grep "orig.tar.gz'" | head -1)
url=$(echo "$line" | awk '{print $1}' | tr -d "'")
name=$(echo "$line" | awk '{print $2}')
sum=$(echo "$line" | awk '{print $4}' | sed 's/^SHA256://')
[ -n "$url" ] && [ -n "$sum" ] || { echo "mingw-openssl: no openssl source in the index" >&2; exit 1; }
curl -fsSL -o "$work/$name" "$url"
echo "$sum  $work/$name" | sha256sum -c - >&2
tarball="$work/$name"
mkdir -p "$work/build"
tar -xzf "$tarball" -C "$work/build" --strip-components=1
(
  cd "$work/build"
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests \
    --prefix="$prefix" --libdir=lib >&2
  make -j"$(nproc)" build_libs >&2
  make install_dev >&2
)
rm -rf "$work"
echo "$prefix"
