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
# suite is added beside the system's suites. The index is updated once a day; when
# that fails (no network), an index fetched before is used, and a tarball already in
# the cache needs no network at all. Every failure says on standard error what failed
# and what to do.
set -euo pipefail

package=${1:?package name}
suite=${2:-}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvane
mkdir -p "$cache/sources"
exec 9> "$cache/sources/.lock"
flock 9

target=$package
[ -n "$suite" ] && target="$package/$suite"
fail() {
  echo "debian-source: $target: $*" >&2
  exit 1
}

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
[ -n "$(ls -A "$work/sources.list.d")" ] ||
  fail "no package sources in /etc/apt/sources.list.d/*.sources to take the source index from"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources.list.d"
          -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root -qq)
# The stamp marks the last update that fetched every index; a failed one leaves it.
stamp="$work/lists/.updated"
if [ ! -e "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
  if apt-get "${apt_opts[@]}" --error-on=any update > "$work/update.log" 2>&1; then
    touch "$stamp"
  elif compgen -G "$work/lists/*_Sources*" > /dev/null; then
    echo "debian-source: could not update the source index (no network?); using the one fetched before:" >&2
    sed 's/^/  /' "$work/update.log" >&2
  else
    sed 's/^/  /' "$work/update.log" >&2
    fail "could not fetch Debian's source index (above): this needs the network once, to fetch and verify the source"
  fi
fi

part=${DEBIAN_SOURCE_PART:-orig}
case "$part" in orig | debian) ;; *) fail "DEBIAN_SOURCE_PART is orig or debian" ;; esac
# The tarball's address, name and SHA-256 as the signed index gives them.
uris=$(cd "$work" && apt-get "${apt_opts[@]}" --print-uris source "$target" 2>&1) ||
  fail "the source index has no such package ($(echo "$uris" | tail -1))"
line=$(echo "$uris" | grep -E "\.$part\.tar\.[a-z0-9]+'" | head -1 || true)
url=$(echo "$line" | awk '{print $1}' | tr -d "'")
name=$(echo "$line" | awk '{print $2}')
sum=$(echo "$line" | awk '{print $4}' | sed 's/^SHA256://')
[ -n "$url" ] && [ -n "$name" ] && [ -n "$sum" ] || fail "the source index names no .$part.tar.* file"

tarball="$cache/sources/$name"
if [ ! -f "$tarball" ] || ! echo "$sum  $tarball" | sha256sum -c - > /dev/null 2>&1; then
  curl -fsSL -o "$tarball.part" "$url" || fail "could not download $url (no network?)"
  echo "$sum  $tarball.part" | sha256sum -c - > /dev/null 2>&1 ||
    { rm -f "$tarball.part"; fail "$name does not have the SHA-256 that the signed index gives ($sum)"; }
  mv "$tarball.part" "$tarball"
fi
echo "$tarball"
