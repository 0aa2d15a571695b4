#!/usr/bin/env bash
# Installs what is needed, builds Corvane and shows it working: two virtual X displays
# (A = the server "desk", B = the client "laptop"), paired and connected over 127.0.0.1.
# The server's pointer crosses A's right edge onto B, a key typed on A arrives on B,
# Ctrl+Alt+Scroll Lock brings the keyboard and mouse home, a text copied on A can be
# pasted on B, and a file sent from the server arrives whole on the client.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
echo "== build (build/, Debug, ASan + UBSan: the dev preset)"
cmake --preset dev >/dev/null
cmake --build build -j "$(nproc)" --target corvane
bin="$root/build/bin/corvane"

work=/tmp/corvane-demo
rm -rf "$work"
mkdir -p "$work/desk" "$work/laptop"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Starts Xvfb on a free display (Xvfb picks it); sets $display to ":N".
start_xvfb() {
  local fifo="$work/displayfd.$1" n
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$fifo" >"$work/xvfb.$1.log" 2>&1 &
  pids+=($!)
  read -r -t 15 n <"$fifo"
  display=":$n"
}
# True once a text is in a file, looking every 0.1 s for at most $3 tenths of a second.
appears() {
  local file=$1 text=$2
  for _ in $(seq "$3"); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# Waits (at most 15 s) for a text in a log file; stops the demo when it does not come.
wait_for() {
  appears "$1" "$2" 150 && return 0
  echo "demo: \"$2\" did not appear in $1:" >&2
  cat "$1" >&2
  exit 1
}
# Waits (at most 5 s) until B's pointer is at x y.
wait_for_pointer_b() {
  for _ in $(seq 50); do
    [ "$(DISPLAY=$B xdotool getmouselocation --shell | head -2 | tr '\n' ' ')" = "X=$1 Y=$2 " ] && return 0
    sleep 0.1
  done
  echo "demo: B's pointer did not reach ($1,$2)" >&2
  exit 1
}
step() { printf '\n== %s\n' "$*"; }
show() { grep -F -- "$2" "$1" | sed 's/^/   | /'; }

step "two virtual displays"
start_xvfb A
A=$display
start_xvfb B
B=$display
echo "server display A = $A, client display B = $B"
DISPLAY=$A xset m 1/1 0  # no pointer acceleration: relative moves arrive as sent

step "identities and pairing"
fp_desk=$("$bin" --data-dir "$work/desk" fingerprint)
fp_laptop=$("$bin" --data-dir "$work/laptop" fingerprint)
echo "desk   fingerprint: $fp_desk"
echo "laptop fingerprint: $fp_laptop"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null || echo $((20000 + RANDOM % 20000)))
cat >"$work/desk/corvane.toml" <<TOML
name = "desk"
[server]
listen = "127.0.0.1:$port"
[[server.links]]
from = "desk"
edge = "right"
to = "laptop"
[[server.trusted_clients]]
name = "laptop"
fingerprint = "$fp_laptop"
TOML
cat >"$work/laptop/corvane.toml" <<TOML
name = "laptop"
[client]
server = "127.0.0.1:$port"
server_fingerprint = "$fp_desk"
[files]
download_dir = "$work/laptop/Downloads"
TOML
echo "configurations: $work/desk/corvane.toml, $work/laptop/corvane.toml"

step "start the server on A and the client on B"
DISPLAY=$A NO_COLOR=1 "$bin" --data-dir "$work/desk" run >"$work/desk.log" 2>&1 &
pids+=($!)
wait_for "$work/desk.log" "server 'desk' listening on"
DISPLAY=$B NO_COLOR=1 "$bin" --data-dir "$work/laptop" run >"$work/laptop.log" 2>&1 &
pids+=($!)
wait_for "$work/laptop.log" "connected to server 'desk'"
wait_for "$work/desk.log" "client 'laptop' connected from"
show "$work/desk.log" "listening on"
show "$work/desk.log" "client 'laptop' connected from"
show "$work/laptop.log" "connected to server"

step "move A's pointer across its right edge"
# Up to the edge, then a push against it, as a mouse moves (xdotool mousemove warps).
DISPLAY=$A xdotool mousemove 1900 540 mousemove 1919 540 mousemove_relative 5 0
wait_for "$work/laptop.log" "keyboard and mouse are here now"
show "$work/desk.log" "focus: desk -> laptop"
show "$work/laptop.log" "keyboard and mouse are here now"
entry=$(grep -oE 'entered at [0-9]+,[0-9]+' "$work/laptop.log" | tail -1 | grep -oE '[0-9]+,[0-9]+')
wait_for_pointer_b "${entry%,*}" "${entry#*,}"
DISPLAY=$A xdotool mousemove_relative 40 25
wait_for_pointer_b $(( ${entry%,*} + 40 )) $(( ${entry#*,} + 25 ))
echo "B's pointer (followed A's moves): $(DISPLAY=$B xdotool getmouselocation)"

step "type a key on A; it arrives on B"
DISPLAY=$B xev -root -event keyboard >"$work/xev-B.txt" 2>&1 &
xev_pid=$!
pids+=($xev_pid)
# xev listens once a key typed on B itself shows up (Shift, keycode 50).
for _ in $(seq 50); do
  DISPLAY=$B xdotool key shift
  appears "$work/xev-B.txt" "keycode 50" 1 && break
done
wait_for "$work/xev-B.txt" "keycode 50"
DISPLAY=$A xdotool key a
wait_for "$work/xev-B.txt" "keycode 38"
grep -B2 "keycode 38" "$work/xev-B.txt" | head -3 | sed 's/^/   | /'
kill "$xev_pid" 2>/dev/null || true

step "screenshots"
import -display "$A" -window root "$work/A.png"
import -display "$B" -window root "$work/B.png"
echo "display A: $work/A.png"
echo "display B: $work/B.png"

step "Ctrl+Alt+Scroll Lock on A brings the keyboard and mouse home"
DISPLAY=$A xdotool key ctrl+alt+Scroll_Lock
wait_for "$work/laptop.log" "keyboard and mouse went back to the server"
wait_for "$work/desk.log" "focus: laptop -> desk at (960,540)"
show "$work/desk.log" "focus: laptop -> desk"
show "$work/laptop.log" "went back to the server"
echo "A's pointer (centre of the primary screen): $(DISPLAY=$A xdotool getmouselocation)"

step "copy a text on A; it can be pasted on B"
text="Hello from desk, $(date +%T)"
printf '%s' "$text" | DISPLAY=$A xclip -selection clipboard -i 2>/dev/null  # xclip keeps the text until A ends
for _ in $(seq 100); do
  [ "$(DISPLAY=$B xclip -selection clipboard -o 2>/dev/null)" = "$text" ] && break
  sleep 0.1
done
pasted=$(DISPLAY=$B xclip -selection clipboard -o 2>/dev/null || true)
[ "$pasted" = "$text" ] || { echo "demo: B's clipboard holds \"$pasted\", not \"$text\"" >&2; exit 1; }
echo "pasted on B: $pasted"

step "send a file from the server to the client"
head -c 3000000 /dev/urandom >"$work/report.bin"
"$bin" send --to laptop "$work/report.bin" | sed 's/^/   | /'
sha256sum "$work/report.bin" "$work/laptop/Downloads/report.bin" | sed 's/^/   | /'
[ "$(sha256sum <"$work/report.bin")" = "$(sha256sum <"$work/laptop/Downloads/report.bin")" ] ||
  { echo "demo: the received file differs" >&2; exit 1; }

step "done"
echo "logs: $work/desk.log, $work/laptop.log"
