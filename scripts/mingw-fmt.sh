#!/usr/bin/env bash
# Builds fmt for the Windows cross build from Debian's own `fmtlib` source package: the
# same version as the libfmt-dev headers of the native build. Compiled once, so that the
# files of the cross build do not each compile fmt's implementation. Prints the install
# prefix on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/mingw-cmake-package.sh fmt fmtlib lib/libfmt.a \
  -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON
