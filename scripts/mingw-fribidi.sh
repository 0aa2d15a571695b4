#!/usr/bin/env bash
# Builds FriBidi for the Windows cross build (mingw-w64, static) from Debian's own
# source package: the upstream tarball with Debian's patches (its security fixes), both
# verified by apt against the signed index, configured as Debian configures it. Only
# the library and its headers. The result is cached outside the repository and
# rebuilt when Debian's source changes; prints the install prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
prefix="$cache/mingw-fribidi"
mkdir -p "$cache"

orig=$(bash scripts/debian-source.sh fribidi | tail -1)
patches=$(DEBIAN_SOURCE_PART=debian bash scripts/debian-source.sh fribidi | tail -1)
source_id="$(basename "$orig") $(basename "$patches")"

exec 7> "$cache/.mingw-fribidi.lock"
flock 7
if [ -f "$prefix/lib/libfribidi.a" ] && [ "$(cat "$prefix/.source" 2> /dev/null)" = "$source_id" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/fribidi-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/debian"
tar -xf "$orig" -C "$work/src" --strip-components=1
tar -xf "$patches" -C "$work/debian"
sed -e 's/#.*//' "$work/debian/debian/patches/series" | grep -v '^[[:space:]]*$' |
  while read -r p; do
    patch -d "$work/src" -p1 -s --no-backup-if-mismatch < "$work/debian/debian/patches/$p" >&2
  done

rm -rf "$prefix"
# The tarball carries its generated Unicode tables, so nothing runs on the build machine.
(cd "$work/src" && ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
  --prefix="$prefix" --enable-static --disable-shared --enable-malloc --disable-dependency-tracking) >&2
make -C "$work/src/lib" -j "${CORVANE_JOBS:-4}" >&2
make -C "$work/src/lib" install >&2
echo "$source_id" > "$prefix/.source"
echo "$prefix"
