#!/usr/bin/env bash
# Installs what is needed, builds Corvane and shows it working: two virtual X displays
# (A = the server "desk", B = the client "laptop"), paired and connected over 127.0.0.1.
# The server's pointer crosses A's right edge onto B, a key typed on A arrives on B,
# and Ctrl+Alt+Scroll Lock brings the keyboard and mouse home.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
echo "== build (build/, Debug, ASan + UBSan)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON >/dev/null
cmake --build build -j "$(nproc)" --target corvane
bin="$root/build/bin/corvane"

work=/tmp/corvane-demo
rm -rf "$work"
mkdir -p "$work/desk" "$work/laptop"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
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
# Waits (at most 15 s) for a text in a log file.
wait_for() {
  local file=$1 text=$2
  for _ in $(seq 150); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: \"$text\" did not appear in $file:" >&2
  cat "$file" >&2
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
DISPLAY=$A xdotool mousemove 1900 540 mousemove 1919 540
sleep 0.3
grep -qF "focus: desk -> laptop" "$work/desk.log" || DISPLAY=$A xdotool mousemove_relative 5 0
wait_for "$work/laptop.log" "keyboard and mouse are here now"
show "$work/desk.log" "focus: desk -> laptop"
show "$work/laptop.log" "keyboard and mouse are here now"
DISPLAY=$A xdotool mousemove_relative 40 25
sleep 0.3
echo "B's pointer (followed A's moves): $(DISPLAY=$B xdotool getmouselocation)"

step "type a key on A; it arrives on B"
DISPLAY=$B xev -root -event keyboard >"$work/xev-B.txt" 2>&1 &
xev_pid=$!
pids+=($xev_pid)
sleep 0.5
DISPLAY=$A xdotool key a
wait_for "$work/xev-B.txt" "keycode 38"
grep -A2 "KeyPress" "$work/xev-B.txt" | head -3 | sed 's/^/   | /'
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

step "done"
echo "logs: $work/desk.log, $work/laptop.log"
