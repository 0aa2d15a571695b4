#!/usr/bin/env bash
# Windows cross build (mingw-w64) and the Win32 backend's smoke test under Wine.
#
#   build-win/   the cross build (toolchain cmake/mingw-w64.cmake), warnings as errors
#   cache        ${XDG_CACHE_HOME:-~/.cache}/corvane: the mingw OpenSSL build and the
#                Wine prefix, both kept outside the repository and reused
#
# Fails when the build fails or when the test program reports a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${CORVANE_JOBS:-4}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/corvane"
mkdir -p "$cache"
step_start=$(date +%s)

# ---- OpenSSL for mingw (not packaged): built once from Debian's source package ----
# CORVANE_MINGW_OPENSSL may name a ready prefix; else the newest cached build is used.
ossl_prefix=${CORVANE_MINGW_OPENSSL:-}
if [ -z "$ossl_prefix" ]; then
  ossl_prefix=$(ls -d "$cache"/openssl-mingw64-*/ 2> /dev/null | sort -V | tail -1 || true)
  ossl_prefix=${ossl_prefix%/}
fi
if [ -z "$ossl_prefix" ] || [ ! -f "$ossl_prefix/lib/libcrypto.a" ]; then
  src=$(mktemp -d)
  echo "30-windows: fetching the openssl source package"
  mkdir -p "$src/sources.list.d" "$src/lists/partial"
  # The system's own sources as deb-src entries (same URIs, suites and Signed-By).
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" > "$src/sources.list.d/$(basename "$f")"
  done
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$src/sources.list.d"
            -o "Dir::State::Lists=$src/lists")
  # apt checks the downloaded files against the signed index.
  (cd "$src" && apt-get "${apt_opts[@]}" update -qq && apt-get "${apt_opts[@]}" source --download-only openssl) \
    > "$src/apt.log" 2>&1 || { cat "$src/apt.log" >&2; exit 1; }
  tarball=$(ls "$src"/openssl_*.orig.tar.gz | head -1)
  version=$(basename "$tarball" .orig.tar.gz)
  version=${version#openssl_}
  ossl_prefix="$cache/openssl-mingw64-$version"
  echo "30-windows: building openssl $version for mingw (once)"
  tar -xzf "$tarball" -C "$src"
  (cd "$src/openssl-$version" &&
    ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests \
      --prefix="$ossl_prefix" --libdir=lib > "$src/configure.log" 2>&1 &&
    make -j "$jobs" build_libs > "$src/make.log" 2>&1 &&
    make install_dev >> "$src/make.log" 2>&1) || { tail -30 "$src"/*.log >&2; exit 1; }
  rm -rf "$src"
fi

# ---- cross build -------------------------------------------------------------------
echo "30-windows: cross build (build-win)"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCORVANE_MINGW_OPENSSL="$ossl_prefix" -DCORVANE_TESTS=OFF > /dev/null
cmake --build build-win -j "$jobs" --target corvane_platform corvane_platform_wintest
exe="$root/build-win/bin/corvane_platform_wintest.exe"

# ---- Wine on a private Xvfb display ------------------------------------------------------
export WINEPREFIX="$cache/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono / Gecko prompts
logdir=$(mktemp -d)
xvfb_pid=""
cleanup() {
  timeout 20 wineserver -k > /dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  rm -rf "$logdir"
}
trap cleanup EXIT

display=""
for n in $(seq 77 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "30-windows: no free X display" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset > "$logdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "30-windows: Xvfb did not start" >&2; cat "$logdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "30-windows: creating the Wine prefix $WINEPREFIX (once)"
  timeout 300 wineboot -i > "$logdir/wineboot.log" 2>&1 || { cat "$logdir/wineboot.log" >&2; exit 1; }
  timeout 60 wineserver -w > /dev/null 2>&1 || true
fi

echo "30-windows: smoke test under Wine"
rc=0
timeout 180 wine "$exe" > "$logdir/wintest.log" 2>&1 || rc=$?
tr -d '\r' < "$logdir/wintest.log"
if [ "$rc" -ne 0 ] || ! grep -q '^ALL PASSED' "$logdir/wintest.log"; then
  echo "30-windows: the Windows smoke test failed (exit code $rc)" >&2
  exit 1
fi
echo "30-windows: passed in $(( $(date +%s) - step_start )) s"
