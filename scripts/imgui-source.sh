#!/usr/bin/env bash
# Unpacks Dear ImGui from Debian's `imgui` source package (trixie, 1.90.1), verified
# against the signed index, into the dependency cache once; prints the source folder
# (the one holding imgui.cpp and backends/) on its last line. Both the Linux and the
# Windows build compile this same source.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
dest="$cache/imgui-1.90.1"
mkdir -p "$cache"
exec 8> "$cache/.imgui-source.lock"
flock 8
if [ -f "$dest/imgui.cpp" ] && [ -f "$dest/backends/imgui_impl_glfw.cpp" ]; then
  echo "$dest"
  exit 0
fi

# Without the source (no network, or the index offers another version) the build can
# take an unpacked one.
instead="configure with -DCORVANE_IMGUI_DIR=<folder> naming an unpacked Dear ImGui 1.90.1 source (the folder that holds imgui.cpp and backends/, such as the unpacked imgui_1.90.1+ds.orig.tar.xz)"
tarball=$(bash scripts/debian-source.sh imgui trixie | tail -1) || {
  echo "imgui-source: Dear ImGui's source could not be fetched (above); or $instead" >&2
  exit 1
}
case "$(basename "$tarball")" in
  imgui_1.90.1*) ;;
  *) echo "imgui-source: expected imgui 1.90.1, the index offers $(basename "$tarball"); $instead" >&2; exit 1 ;;
esac
work=$(mktemp -d "$cache/imgui-unpack.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$tarball" -C "$work" --strip-components=1
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
echo "$dest"
