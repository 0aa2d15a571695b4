#!/usr/bin/env bash
# Builds GLFW for the Windows cross build from Debian's own `glfw3` source package.
# Prints the install prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/mingw-cmake-package.sh glfw glfw3 lib/libglfw3.a \
  -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
