#!/usr/bin/env bash
# Achieved typing rate at the target, from the X server's own event timestamps (xev), for
# Quillmere's real binary and for `xdotool type` at the same nominal delay, in the same run.
# Then the share of a 2,000-code-point mixed Unicode text that arrives right at the delay
# floor, and of its first 400 code points at 60 chars/sec while busy loops outnumber the cores,
# ours and xdotool's. Prints figures only.
#   bench/typing_rate.sh BUILD_DIR   (run inside scripts/with-xvfb.sh)
#   SPEEDS="15 100"  speeds to measure (500 stands for the 2 ms floor); COUNT=N characters each
#   MIXED=0 skips the mixed Unicode runs, LOADED=0 only their part under load
build=${1:?build dir}
here=$(cd "$(dirname "$0")" && pwd)
QUILLMERE=$build/quillmere
. "$here/../tests/e2e/app/lib.sh"
trap - EXIT
set +e

# Key press timestamps (ms) received by an xev window while CMD types; prints "n first last".
xev_window() {
  xev -event keyboard -name xevtarget >"$HOME/xev.out" 2>/dev/null &
  xev_pid=$!
  xev_win=$(wait_window xevtarget 10)
}
press_times() {
  grep -A2 '^KeyPress' "$HOME/xev.out" | grep -o 'time [0-9]*' | awk '{print $2}'
}
# The shortest gap between two key presses, as a share of the nominal delay.
gap_ratio() { # delay_ms
  press_times | awk -v d="$1" 'NR > 1 {g = $1 - p; if (m == "" || g < m) m = g} {p = $1} END {if (m == "") print "nan"; else printf "%.2f", m / d}'
}
rate_of() { # count of presses expected -> achieved chars/sec
  press_times | awk -v n="$1" 'NR==1 {a=$1} {b=$1; c++} END {if (c > 1) printf "%.2f", (c-1)*1000/(b-a); else print "nan"}'
}

# Screenshots (ImageMagick's import) grab the X server and hold up every client's requests for
# tens of milliseconds, so nothing looks at the screen while a run is being measured.
presses_reach() { # count seconds
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(grep -c '^KeyPress' "$HOME/xev.out")" -ge "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

ours_rate() { # speed text_file
  write_settings "{\"speed\": $1, \"randomness\": 0, \"typo_chance\": 0, \"word_retype\": 0, \"sentence_retype\": 0, \"pause_chance\": 0}"
  xev_window
  start_app
  paste_text "$2"
  locate_controls
  click "$start_x" "$start_y"
  xdotool windowactivate --sync "$xev_win"
  local n
  n=$(wc -m <"$2")
  presses_reach "$n" $((n / $1 + 20)) || echo "(only $(grep -c '^KeyPress' "$HOME/xev.out") of $n keys arrived)" >&2
  sleep 0.5
  kill "$app_pid"; wait "$app_pid" 2>/dev/null; app_pid=""
  kill "$xev_pid"; wait "$xev_pid" 2>/dev/null
  echo "$(rate_of "$(wc -m <"$2")") $(gap_ratio "$(echo "1000 / $1" | bc -l)")"
}

xdotool_rate() { # delay_ms text_file
  xev_window
  xdotool windowactivate --sync "$xev_win"
  xdotool type --delay "$1" --file "$2"
  sleep 0.3
  kill "$xev_pid"; wait "$xev_pid" 2>/dev/null
  echo "$(rate_of "$(wc -m <"$2")") $(gap_ratio "$1")"
}

printf '%-8s %8s %8s %7s %9s %9s %7s %9s\n' speed nominal ours ratio 'min gap' xdotool ratio 'min gap'
for speed in ${SPEEDS:-15 100 200 500}; do
  nominal=$speed delay_ms=$(echo "1000 / $speed" | bc)
  [ "$speed" = 500 ] && nominal=500 delay_ms=2 # 500 chars/sec is the 2 ms floor
  count=${COUNT:-$((speed * 3 < 60 ? 60 : speed * 3))}
  head -c "$count" /dev/zero | tr '\0' 'x' | sed 's/x/a/g' | fold -w 26 | tr -d '\n' | head -c "$count" >"$HOME/rate.txt"
  read -r ours ours_gap < <(ours_rate "$speed" "$HOME/rate.txt")
  read -r theirs theirs_gap < <(xdotool_rate "$delay_ms" "$HOME/rate.txt")
  theirs_nominal=$(echo "1000 / $delay_ms" | bc -l)
  printf '%-8s %8.1f %8s %7.3f %9s %9s %7.3f %9s\n' "$speed" "$nominal" "$ours" \
    "$(echo "$ours / $nominal" | bc -l)" "$ours_gap" "$theirs" \
    "$(echo "$theirs / $theirs_nominal" | bc -l)" "$theirs_gap"
done
echo "(min gap: the shortest time between two key presses ÷ the nominal delay)"


# Mixed Unicode at the floor: how much arrives right in xterm (cat > file). MIXED=0 skips it.
[ "${MIXED:-1}" = 0 ] && { rm -rf "$HOME"; exit 0; }
python3 - "$HOME/mixed.txt" <<'PY'
import random, sys
random.seed(7)
pools = ["abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789 .,;:!?",
         "àáâäæçèéêëìíîïñòóôöøùúûüýÿßÀÉÖÜ", "αβγδεζηθλμπσωΓΔΛΣΩ", "абвгдежзийклмнопрстуфхцчшщэюяЖЯ",
         "漢字かなカナ한국어中文", "😀🎉🚀✓€…–"]
text = "".join(random.choice(random.choice(pools)) for _ in range(1990))
lines = [text[i:i + 70] for i in range(0, len(text), 70)]
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
right_share() { # expected got -> per cent of code points that arrived right
  python3 - "$1" "$2" <<'PY'
import sys
a = open(sys.argv[1], encoding="utf-8").read()
try:
    b = open(sys.argv[2], encoding="utf-8", errors="replace").read()
except FileNotFoundError:
    b = ""
import difflib
same = sum(1 for x, y in zip(a, b) if x == y)
# In place is strict: one lost character shifts the rest. In order forgives the shift.
kept = sum(m.size for m in difflib.SequenceMatcher(None, a, b, autojunk=False).get_matching_blocks())
print(f"{100.0 * same / len(a):.1f} % in place, {100.0 * kept / len(a):.1f} % in order, of {len(a)} ({len(b)} arrived)")
PY
}
# Each remap of a spare key sends MappingNotify to every client; the window manager re-grabs
# its key bindings for each one and can take many seconds to catch up after a run, so a new
# target window is mapped only then.
xterm_target() { # out
  xterm -u8 -title qtarget -e sh -c "stty -echo; cat > '$1'" &
  xterm_pid=$!
  xterm_win=$(wait_window qtarget 180) || { echo "the target window did not appear"; exit 0; }
  sleep 1
}
cpu_ticks() { # pid -> user+system clock ticks so far
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0
}
wm_pid=${WITH_XVFB_WM_PID:-0}
xvfb_pid=${WITH_XVFB_SERVER_PID:-0}
tick=$(getconf CLK_TCK)
cpu_report() { # app_ticks wm_ticks x_ticks -> seconds of CPU each used
  printf 'CPU during the run: app %.1f s, window manager %.1f s, X server %.1f s' \
    "$(echo "$1 / $tick" | bc -l)" "$(echo "$2 / $tick" | bc -l)" "$(echo "$3 / $tick" | bc -l)"
}
want=$(stat -c %s "$HOME/mixed.txt")
# Every client is sent MappingNotify for each change of the keyboard mapping: a watcher of its
# own counts them from watch_mapping to mapping_changes.
watch_mapping() {
  "$build/bench/bench_mapping_watch" >"$HOME/mapping.out" 2>&1 &
  mapping_pid=$!
  poll_until 10 grep -qs '^watching' "$HOME/mapping.out" || echo "(the mapping watcher did not start in 10 s)" >&2
}
mapping_changes() {
  kill "$mapping_pid" 2>/dev/null; wait "$mapping_pid" 2>/dev/null
  grep -c '^MappingNotify' "$HOME/mapping.out"
}
per_100() { echo "$1 $(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$HOME/mixed.txt")" | awk '{printf "%.1f", 100 * $1 / $2}'; }
wait_file() { # file [seconds]: until the whole text is in it, or it has not grown for that long (5 s)
  local size last=-1 still=0 begin=0 limit=$((${2:-5} * 10))
  while [ ! -s "$1" ] && [ $begin -lt 600 ]; do begin=$((begin + 1)); sleep 0.1; done # countdown
  while [ $still -lt $limit ]; do
    size=$(stat -c %s "$1" 2>/dev/null || echo 0)
    [ "$size" -ge "$want" ] && return 0
    if [ "$size" = "$last" ]; then still=$((still + 1)); else still=0 last=$size; fi
    sleep 0.1
  done
}

# A busy desktop: more spinning processes than cores, for this part only (LOADED=0 skips it). It
# comes before the runs at the floor, after which the window manager is busy for a long while
# (see above).
if [ "${LOADED:-1}" != 0 ]; then
head -c 1200 "$HOME/mixed.txt" | python3 -c 'import sys; sys.stdout.write(sys.stdin.buffer.read().decode("utf-8", "ignore")[:400] + "\n")' >"$HOME/loaded.txt"
load_pids=()
for _ in $(seq 0 "$(nproc)"); do (while :; do :; done) & load_pids+=($!); done
trap 'kill "${load_pids[@]}" 2>/dev/null' EXIT
want=$(stat -c %s "$HOME/loaded.txt")
write_settings '{"speed": 60, "randomness": 20, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
xterm_target "$HOME/ours_loaded.txt"
start_app
paste_text "$HOME/loaded.txt"
locate_controls
click "$start_x" "$start_y"
xdotool windowactivate --sync "$xterm_win"
wait_file "$HOME/ours_loaded.txt" 30
kill "$xterm_pid" "$app_pid" 2>/dev/null; wait "$xterm_pid" "$app_pid" 2>/dev/null; app_pid=""
echo "mixed 400 code points at 60 chars/sec under load, ours:    $(right_share "$HOME/loaded.txt" "$HOME/ours_loaded.txt")"
xterm_target "$HOME/xdotool_loaded.txt"
xdotool windowactivate --sync "$xterm_win"
xdotool type --delay 17 --file "$HOME/loaded.txt"
wait_file "$HOME/xdotool_loaded.txt" 30
kill "$xterm_pid" 2>/dev/null
echo "mixed 400 code points at 60 chars/sec under load, xdotool: $(right_share "$HOME/loaded.txt" "$HOME/xdotool_loaded.txt")"
kill "${load_pids[@]}" 2>/dev/null
fi
want=$(stat -c %s "$HOME/mixed.txt")

write_settings '{"speed": 500, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
xterm_target "$HOME/ours.txt"
watch_mapping
start_app
paste_text "$HOME/mixed.txt"
locate_controls
wm0=$(cpu_ticks "$wm_pid") x0=$(cpu_ticks "$xvfb_pid") app0=$(cpu_ticks "$app_pid")
t0=$(date +%s.%N)
click "$start_x" "$start_y"
xdotool windowactivate --sync "$xterm_win"
wait_file "$HOME/ours.txt"
t1=$(date +%s.%N)
sleep 0.5
cpu=$(cpu_report $(($(cpu_ticks "$app_pid") - app0)) $(($(cpu_ticks "$wm_pid") - wm0)) \
  $(($(cpu_ticks "$xvfb_pid") - x0)))
changes=$(mapping_changes)
kill "$xterm_pid" "$app_pid" 2>/dev/null; wait "$xterm_pid" "$app_pid" 2>/dev/null; app_pid=""
sleep 0.5
echo "mixed 2,000 code points at the floor, ours:    $(right_share "$HOME/mixed.txt" "$HOME/ours.txt"), $(echo "$t1 - $t0 - 5" | bc) s after the countdown"
echo "  $cpu"
echo "  keyboard mapping changes: $changes, $(per_100 "$changes") per 100 code points"

xterm_target "$HOME/xdotool.txt"
watch_mapping
xdotool windowactivate --sync "$xterm_win"
wm0=$(cpu_ticks "$wm_pid") x0=$(cpu_ticks "$xvfb_pid") xd=0
t0=$(date +%s.%N)
xdotool type --delay 2 --file "$HOME/mixed.txt" &
xdotool_pid=$!
while kill -0 "$xdotool_pid" 2>/dev/null; do
  now=$(cpu_ticks "$xdotool_pid"); [ "$now" -gt "$xd" ] && xd=$now
  sleep 0.2
done
t1=$(date +%s.%N)
wait_file "$HOME/xdotool.txt"
sleep 0.5
cpu=$(cpu_report "$xd" $(($(cpu_ticks "$wm_pid") - wm0)) $(($(cpu_ticks "$xvfb_pid") - x0)))
kill "$xterm_pid" 2>/dev/null
echo "mixed 2,000 code points at the floor, xdotool: $(right_share "$HOME/mixed.txt" "$HOME/xdotool.txt"), $(echo "$t1 - $t0" | bc) s"
echo "  $cpu (xdotool's own CPU as the app's)"
changes=$(mapping_changes)
echo "  keyboard mapping changes: $changes, $(per_100 "$changes") per 100 code points"

rm -rf "$HOME"
exit 0
