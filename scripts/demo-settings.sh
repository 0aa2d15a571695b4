#!/usr/bin/env bash
# Installs what is needed, builds the settings program and shows it on a virtual X
# display: the Overview, the Screen layout, Pairing, Settings (General and System
# Information), Documentation and Clipboard & files pages at 1120 x 740 and at the minimum
# size 860 x 540, then "Save", which writes the
# configuration that corvane reads. Screenshots and the saved file go to
# /tmp/corvane-demo-settings/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
echo "== build (build/, Debug, ASan + UBSan: the dev preset)"
cmake --preset dev >/dev/null
cmake --build build -j "$(nproc)" --target corvane-settings corvane

work=/tmp/corvane-demo-settings
rm -rf "$work"
mkdir -p "$work/home"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

fifo="$work/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 15 n <"$fifo"
export DISPLAY=":$n"
echo "== virtual display $DISPLAY"

widgets="$work/widgets.txt"
# The demo stays on this machine: no automatic update check.
mkdir -p "$work/home/.config/corvane"
echo "check_automatically = false" > "$work/home/.config/corvane/settings-app.toml"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  CORVANE_SETTINGS_WIDGETS="$widgets" ASAN_OPTIONS=detect_leaks=0 \
  "$root/build/bin/corvane-settings" >"$work/settings.log" 2>&1 &
pids+=($!)

# wait_for KIND LABEL: waits (at most 30 s) until the window shows that widget.
wait_for() {
  for _ in $(seq 300); do
    grep -q -P "^$1\t\Q$2\E\t" "$widgets" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "demo: the window does not show \"$2\"" >&2
  cat "$work/settings.log" >&2
  exit 1
}
click() {
  wait_for item "$1"
  read -r x y < <(awk -F'\t' -v l="$1" '$1 == "item" && $2 == l { printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2 }' "$widgets" | tail -1)
  xdotool mousemove "$x" "$y" click 1
}
# snap NAME TEXT: once TEXT is shown, moves the pointer away and saves the window.
snap() {
  wait_for text "$2"
  local win
  win=$(xdotool search --class "Corvane Settings" | head -1)
  xdotool mousemove 1900 1060
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/$1.png"
  echo "   saved $work/$1.png (${WIDTH}x${HEIGHT})"
}

wait_for item Overview
for size in 1120x740 860x540; do
  echo "== the window at $size"
  win=$(xdotool search --class "Corvane Settings" | head -1)
  xdotool windowsize "$win" "${size%x*}" "${size#*x}"
  click Overview
  snap "overview-$size" "Overview"
  click "Screen layout"
  snap "screen-layout-$size" "Drag computers to match where they sit on your desk. Neighbouring squares are connected along that edge."
  click Pairing
  snap "pairing-$size" "This computer's fingerprint"
  click Settings
  snap "general-$size" "This computer"
  click "System Information"
  snap "system-information-$size" "Operating system"
  click General
  click Documentation
  snap "documentation-$size" "Corvane Documentation"
  click "Clipboard & files"
  snap "clipboard-$size" "Largest item to share"
done

echo "== Save"
# Linux has no Corvane service: a saved change applies when corvane run starts again.
saved="Saved. Stop corvane run and start it again to apply the change."
click Save
wait_for text "$saved"
snap "saved" "$saved"
config="$work/home/.config/corvane/corvane.toml"
sed 's/^/   | /' "$config"
echo "== corvane reads it"
"$root/build/bin/corvane" -c "$config" --data-dir "$work/data" fingerprint | sed 's/^/   fingerprint: /'
echo "== done: screenshots in $work"
