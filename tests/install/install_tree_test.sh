#!/usr/bin/env bash
# `DESTDIR=... cmake --install BUILD --prefix /usr`, as a packager runs it, gives exactly
# the shipped tree: both programs in bin/, their manual pages, the settings program's
# desktop entry and hicolor icons, and the licence texts under share/doc/corvane/ (no
# test program, nothing else in bin/). The desktop entry passes desktop-file-validate
# and names the window's class and the installed icon; each icon has its folder's
# size; the manual pages render without a warning; the installed corvane runs.
#
#   install_tree_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in cmake desktop-file-validate groff; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
python=/usr/bin/python3
[ -x "$python" ] || fail "$python is missing"

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest/root" cmake --install "$build" --prefix /usr > "$dest/install.log" 2>&1 ||
  { cat "$dest/install.log" >&2; fail "cmake --install failed"; }
root="$dest/root/usr"

# The whole tree, file by file.
sizes=(16 22 24 32 48 64 128 256)
{
  echo bin/corvane
  echo bin/corvane-settings
  echo share/applications/corvane-settings.desktop
  for f in "$source"/settings/resources/licenses/*.txt; do echo "share/doc/corvane/licenses/$(basename "$f")"; done
  for s in "${sizes[@]}"; do echo "share/icons/hicolor/${s}x${s}/apps/corvane-settings.png"; done
  echo share/man/man1/corvane-settings.1
  echo share/man/man1/corvane.1
} | LC_ALL=C sort > "$dest/expected"
(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) > "$dest/installed"
diff -u "$dest/expected" "$dest/installed" > "$dest/tree.diff" ||
  { cat "$dest/tree.diff" >&2; fail "the installed tree differs from the shipped one (- missing, + extra)"; }
[ -x "$root/bin/corvane" ] && [ -x "$root/bin/corvane-settings" ] || fail "the programs are not executable"

# The desktop entry.
desktop="$root/share/applications/corvane-settings.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=corvane-settings' "$desktop" || fail "the desktop entry does not start corvane-settings"
grep -qx 'Icon=corvane-settings' "$desktop" || fail "the desktop entry does not name the installed icon"
grep -qx 'StartupWMClass=Corvane Settings' "$desktop" || fail "the desktop entry does not name the window's class"

# Each icon is a PNG of its folder's size.
for s in "${sizes[@]}"; do
  icon="$root/share/icons/hicolor/${s}x${s}/apps/corvane-settings.png"
  got=$("$python" -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n": sys.exit("not a PNG")
print("%dx%d" % struct.unpack(">II", data[16:24]))' "$icon") || fail "$icon is not a PNG"
  [ "$got" = "${s}x${s}" ] || fail "$icon is $got, not ${s}x${s}"
done

# The manual pages render without warnings; corvane's lists every command of its help.
for page in corvane corvane-settings; do
  warnings=$(groff -man -Tutf8 -ww -z "$root/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
  grep -q "$version" "$root/share/man/man1/$page.1" || fail "$page.1 does not name version $version"
done
text=$(groff -man -Tascii -P-bcou "$root/share/man/man1/corvane.1" 2> /dev/null)
for command in run server client service fingerprint send --config --data-dir --log-file CORVANE_LOG; do
  grep -qw -- "$command" <<< "$text" || fail "corvane.1 does not mention $command"
done

# The installed program runs.
out=$("$root/bin/corvane" --version) || fail "the installed corvane does not run"
[ "$out" = "corvane $version" ] || fail "the installed corvane says \"$out\""
echo "PASS: the installed tree ($(wc -l < "$dest/installed") files)"
