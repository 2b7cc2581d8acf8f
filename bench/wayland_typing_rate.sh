#!/usr/bin/env bash
# Achieved typing rate at a native Wayland target under sway, from the moments the key presses
# reach it, for Quillmere's real binary (a Wayland client, typing through its virtual keyboard)
# and for wtype at the same nominal delay, in the same run. Prints figures only.
#   bench/wayland_typing_rate.sh BUILD_DIR   (run inside scripts/with-sway.sh)
#   SPEEDS="15 100"  speeds to measure; COUNT=N characters each
build=${1:?build dir}
QUILLMERE=$build/quillmere
. "$(dirname "$0")/../tests/e2e/wayland/lib.sh"
set +e
export LANG=C.UTF-8 LC_ALL=C.UTF-8
HOME=$(mktemp -d /tmp/quillmere-bench.XXXXXX)
export HOME
app_pid=""
trap 'stop_target; [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$HOME"' EXIT

presses() { [ -f "$HOME/keys.log" ] && wc -l <"$HOME/keys.log" || echo 0; }
presses_reach() { [ "$(presses)" -ge "$1" ]; }
# chars/sec between the first and the last press, and the shortest gap ÷ the nominal delay.
figures() { # delay_ms
  awk -v d="$1" 'NR == 1 {a = $1} NR > 1 {g = $1 - p; if (m == "" || g < m) m = g} {p = $1; n++}
    END {if (n > 1) printf "%.2f %.2f", (n - 1) * 1000 / (p - a), m / d; else print "nan nan"}' "$HOME/keys.log"
}
keys_target() {
  export QTARGET_KEYLOG=$HOME/keys.log
  start_target gtk "$HOME/out.txt"
  unset QTARGET_KEYLOG
  : >"$HOME/keys.log" # the probe Return is not part of the run; the target appends
}

app_has_dialog() { [ -n "$(app_dialogs | head -1)" ]; }

ours() { # speed text
  printf '{"speed": %s, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}' \
    "$1" >"$HOME/.quillmere_settings.json"
  start_wayland_app "$QUILLMERE"
  # The notice about F6 and F7 on Wayland comes once the event loop runs.
  poll_until 30 app_has_dialog
  answer_app_dialogs >/dev/null
  focus_con "$app_con"
  wtype - <"$2"
  keys_target
  "$QUILLMERE" --start
  local n
  n=$(wc -m <"$2")
  poll_until $((n / $1 + 30)) presses_reach "$n" || echo "(only $(presses) of $n keys arrived)" >&2
  figures "$(echo "1000 / $1" | bc -l)"
  stop_target
  kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=""
}

theirs() { # delay_ms text
  keys_target
  wtype -d "$1" - <"$2"
  poll_until 10 presses_reach "$(wc -m <"$2")"
  figures "$1"
  stop_target
}

printf '%-8s %8s %8s %7s %9s %9s %7s %9s\n' speed nominal ours ratio 'min gap' wtype ratio 'min gap'
for speed in ${SPEEDS:-15 100}; do
  delay_ms=$(echo "1000 / $speed" | bc)
  count=${COUNT:-$((speed * 3 < 60 ? 60 : speed * 3))}
  head -c "$count" /dev/zero | tr '\0' 'a' >"$HOME/rate.txt"
  read -r o_rate o_gap < <(ours "$speed" "$HOME/rate.txt")
  read -r w_rate w_gap < <(theirs "$delay_ms" "$HOME/rate.txt")
  w_nominal=$(echo "1000 / $delay_ms" | bc -l)
  printf '%-8s %8.1f %8s %7.3f %9s %9s %7.3f %9s\n' "$speed" "$speed" "$o_rate" \
    "$(echo "$o_rate / $speed" | bc -l 2>/dev/null || echo 0)" "$o_gap" "$w_rate" \
    "$(echo "$w_rate / $w_nominal" | bc -l 2>/dev/null || echo 0)" "$w_gap"
done
echo "(min gap: the shortest time between two key presses at the target ÷ the nominal delay)"
exit 0
