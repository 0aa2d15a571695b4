#!/usr/bin/env bash
# Fetches the upstream tarball of a Debian source package, verified against the
# signed source index, into the dependency cache; prints the tarball's path on its
# last line. Concurrent calls wait for each other (one lock for the whole cache).
#
#   bash scripts/debian-source.sh openssl            # this system's release
#   bash scripts/debian-source.sh imgui trixie       # a named suite
#   DEBIAN_SOURCE_PART=debian bash scripts/debian-source.sh curl
#                                                    # Debian's own patches instead
#
# The private source list uses the system's own URIs and Signed-By keys; a named
# suite is added beside the system's suites.
set -euo pipefail

package=${1:?package name}
suite=${2:-}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
mkdir -p "$cache/sources"
exec 9> "$cache/sources/.lock"
flock 9

work="$cache/sources/apt-${suite:-default}"
mkdir -p "$work/sources.list.d" "$work/lists/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  out="$work/sources.list.d/$(basename "$f")"
  # Per stanza: deb-src, and the named suite beside the main archive's suites.
  awk -v suite="$suite" '
    /^$/ { main = 0 }
    /^Types: deb$/ { $0 = "Types: deb-src" }
    /^URIs: .*\/debian\/?$/ { main = 1 }
    /^Suites:/ && main && suite != "" { $0 = $0 " " suite }
    { print }' "$f" > "$out"
done
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources.list.d"
          -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root -qq)
stamp="$work/lists/.updated"
if [ ! -e "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
  apt-get "${apt_opts[@]}" update >&2
  touch "$stamp"
fi

target=$package
[ -n "$suite" ] && target="$package/$suite"
part=${DEBIAN_SOURCE_PART:-orig}
case "$part" in orig | debian) ;; *) echo "debian-source: DEBIAN_SOURCE_PART is orig or debian" >&2; exit 2 ;; esac
# The tarball's address, name and SHA-256 as the signed index gives them.
line=$(cd "$work" && apt-get "${apt_opts[@]}" --print-uris source "$target" 2>/dev/null \
  | grep -E "\.$part\.tar\.[a-z0-9]+'" | head -1)
url=$(echo "$line" | awk '{print $1}' | tr -d "'")
name=$(echo "$line" | awk '{print $2}')
sum=$(echo "$line" | awk '{print $4}' | sed 's/^SHA256://')
[ -n "$url" ] && [ -n "$name" ] && [ -n "$sum" ] || { echo "debian-source: no source of $target in the index" >&2; exit 1; }

tarball="$cache/sources/$name"
if [ ! -f "$tarball" ] || ! echo "$sum  $tarball" | sha256sum -c - > /dev/null 2>&1; then
  curl -fsSL -o "$tarball.part" "$url"
  echo "$sum  $tarball.part" | sha256sum -c - >&2
  mv "$tarball.part" "$tarball"
fi
echo "$tarball"
