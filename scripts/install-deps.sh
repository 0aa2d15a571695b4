#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvane needs.
# Idempotent and non-interactive; safe to run on every CI start.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake pkg-config ninja-build git
  clang-19 libclang-rt-19-dev  # libFuzzer; clang 14 cannot read std::expected from GCC 12
  # libraries
  libssl-dev libasio-dev libtomlplusplus-dev nlohmann-json3-dev libcli11-dev
  libspdlog-dev libfmt-dev libpng-dev libcurl4-openssl-dev
  libglfw3-dev libgl-dev
  libfribidi-dev  # the settings program: right-to-left text ordered, Arabic letters joined
  # the settings program: fonts subset at build time (python3-fonttools), the logo script
  fonts-dejavu-core fonts-dejavu-extra fonts-droid-fallback fonts-symbola python3-fonttools python3-pil
  libx11-dev libxtst-dev libxi-dev libxrandr-dev libxfixes-dev
  # tests and tools
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool xclip x11-utils x11-xserver-utils imagemagick gnutls-bin openssl
  # build-time data: the Unicode tables of the settings program's text search
  unicode-data python3
  # the desktop folder of the diagnostics report on Linux
  xdg-user-dirs
  # the installed tree: corvane's manual page made from its help at build time; its
  # check validates the desktop entry and renders the manual pages
  help2man desktop-file-utils groff-base
  # Windows cross build and smoke tests
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine wine64 dpkg-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
