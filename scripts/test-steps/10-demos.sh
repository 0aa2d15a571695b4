#!/usr/bin/env bash
# The README's two demos, as a user runs them: scripts/demo.sh (a server and a client
# on two virtual displays: crossing, a key, the way home, the clipboard, a file) and
# scripts/demo-settings.sh (the settings program's pages and a save). Each reuses the
# build the tests use (build/, the dev preset) and prints its time. In a network
# namespace of their own where the system allows one, so that the fixed control port
# 127.0.0.1:24851 is theirs whatever else runs on the machine.
set -euo pipefail
cd "$(dirname "$0")/../.."

isolate=()
if unshare -n sh -c 'ip link set lo up' > /dev/null 2>&1; then
  isolate=(unshare -n sh -c 'ip link set lo up && exec "$@"' sh)
fi
for demo in demo.sh demo-settings.sh; do
  start=$SECONDS
  log=$(mktemp)
  if ! "${isolate[@]}" bash "scripts/$demo" < /dev/null > "$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "10-demos: scripts/$demo failed" >&2
    exit 1
  fi
  tail -n 3 "$log" | sed 's/^/  /'
  rm -f "$log"
  echo "10-demos: scripts/$demo passed in $(( SECONDS - start )) s"
done
