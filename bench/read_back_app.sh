#!/usr/bin/env bash
# What the check of what arrives costs the real app's threads: the quillmere binary types the
# same text with the same settings into a GTK view on an accessibility bus of its own, with
# "Check what arrives, and mend it" off and on in turns. For each run it reads the CPU time
# (utime + stime, in clock ticks) of the app's main thread and of the threads that came and
# went with the run (the typing worker) from /proc, and prints them with the check's share of
# each. Figures only; a missing tool or a target that cannot be set up skips it.
#   bench/read_back_app.sh BUILD_DIR   (run inside scripts/with-xvfb.sh)
#   RUNS=N  runs each way (default 3)
build=$(cd "${1:?build dir}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
QUILLMERE=$build/quillmere
[ -x "$QUILLMERE" ] || { echo "skipped: $QUILLMERE is not built"; exit 0; }
for tool in xdotool xclip xwininfo import /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 0; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); gi.require_version("Gtk", "3.0")' \
  2>/dev/null || { echo "skipped: python3 with GTK 3 and Atspi introspection is missing"; exit 0; }
if [ -z "${A11Y_BUS_ADDRESS:-}" ]; then
  exec "$here/../scripts/with-a11y-bus.sh" bash "$0" "$build"
fi
. "$here/../tests/e2e/app/lib.sh"
set +e
# A benchmark never fails: what cannot be set up leaves the rest unmeasured.
fail() {
  echo "skipped: $*"
  exit 0
}
LOOK="/usr/bin/python3 $E2E_DIR/a11y/bus_look.py"
CHECK="Check what arrives, and mend it"
runs=${RUNS:-3}
hz=$(getconf CLK_TCK)

write_settings '{"speed": 40, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
mkdir -p "$HOME/.config/Quillmere"
# Plain words and punctuation: nothing for the editor to close or indent, so both ways type the
# same keys.
text=$HOME/text.txt
for _ in 1 2 3 4 5 6; do
  printf 'the quick brown fox jumps over the lazy dog, again and again.\n'
done >"$text"

# CPU ticks of each of the app's threads, "tid ticks" a line, and of the whole process
# (its ended threads included) as the line "all ticks".
ticks() {
  local task
  for task in /proc/"$app_pid"/task/*; do
    # The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    sed 's/^.*) //' "$task/stat" 2>/dev/null | awk -v tid="${task##*/}" '{print tid, $12 + $13}'
  done
  sed 's/^.*) //' "/proc/$app_pid/stat" | awk '{print "all", $12 + $13}'
}
threads() { ls "/proc/$app_pid/task" 2>/dev/null | sort; }
worker_started() { [ "$(threads | comm -13 "$HOME/before.tids" - | wc -l)" -gt 0 ]; }
worker_ended() { [ "$(threads | comm -13 "$HOME/before.tids" - | wc -l)" -eq 0 ]; }

# One run with the check on (true) or off: sets main, worker and others (ticks), seconds and
# verdict.
one_run() { # true|false
  printf '[typing]\nread_back=%s\n' "$1" >"$HOME/.config/Quillmere/Quillmere.conf"
  target_out=$HOME/out.txt
  rm -f "$target_out"
  /usr/bin/python3 "$E2E_DIR/a11y/code_editor.py" qtarget "$target_out" >"$HOME/target.log" 2>&1 &
  target_pid=$!
  poll_until 60 find_target || fail "the GTK target's window was not shown"
  poll_until 30 test -e "$target_out" || fail "the GTK target did not start"
  focus_window "$target_win"
  poll_until 120 $LOOK focused qtarget || fail "the GTK target shows no focused text on the bus"
  start_app
  # Set up once the bus has answered; asked before the measured part, which the app answers.
  poll_until 30 $LOOK enabled quillmere "$CHECK" || fail "the check was not set up"
  paste_text "$text"
  locate_controls
  focus_window "$target_win"
  threads >"$HOME/before.tids"
  ticks >"$HOME/before.ticks"
  local from=$SECONDS
  control --start
  poll_until 30 worker_started || fail "--start did not start a typing thread"
  poll_until 300 worker_ended || fail "the run did not end within 300 s"
  ticks >"$HOME/after.ticks"
  seconds=$((SECONDS - from))
  # Main thread: its own ticks. Long-lived threads: those there before and after. The rest of
  # the process's ticks went to threads that came and went with the run.
  read -r main worker others < <(awk -v main="$app_pid" '
    NR == FNR { before[$1] = $2; next }
    { after[$1] = $2 }
    END {
      m = after[main] - before[main]
      o = 0
      for (t in after) if (t != "all" && t != main && t in before) o += after[t] - before[t]
      print m, (after["all"] - before["all"]) - m - o, o
    }' "$HOME/before.ticks" "$HOME/after.ticks")
  verdict=$($LOOK labels quillmere 2>/dev/null | grep -E '^(Checked|Mended|Not checked|Not mended)' | head -1)
  cmp -s "$text" "$target_out" || verdict="${verdict:+$verdict; }the target does not hold the text"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
  stop_target
  verdict=${verdict:-no verdict}
}

ms() { awk -v t="$1" -v hz="$hz" 'BEGIN { printf "%.0f", t * 1000 / hz }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
share() { # on off
  awk -v on="$1" -v off="$2" 'BEGIN { if (on > 0) printf "%.0f %%", (on - off) / on * 100; else print "n/a" }'
}

echo "$(wc -m <"$text") characters at 40 chars/sec into a GTK view, the real app, $runs runs each way"
echo "  (CPU in ms from clock ticks of $((1000 / hz)) ms, over --start to the typing thread's end)"
: >"$HOME/on" && : >"$HOME/off"
for i in $(seq "$runs"); do
  for way in off on; do
    [ $way = on ] && flag=true || flag=false
    one_run $flag
    echo "$main $worker $others" >>"$HOME/$way"
    echo "  run $i, check $way: ${seconds} s; UI thread $(ms "$main") ms, typing thread $(ms "$worker") ms, other threads $(ms "$others") ms ($verdict)"
  done
done
# Each figure as its median with the runs' range beside it: a share smaller than the range is
# noise (the ticks are 10 ms).
figure() { # column label
  local on off
  on=$(cut -d' ' -f"$1" "$HOME/on" | sort -n) off=$(cut -d' ' -f"$1" "$HOME/off" | sort -n)
  printf '  %-28s on %s ms (%s to %s), off %s ms (%s to %s); the check'"'"'s share (on - off) / on: %s\n' \
    "$2" "$(ms "$(median <<<"$on")")" "$(ms "$(head -1 <<<"$on")")" "$(ms "$(tail -1 <<<"$on")")" \
    "$(ms "$(median <<<"$off")")" "$(ms "$(head -1 <<<"$off")")" "$(ms "$(tail -1 <<<"$off")")" \
    "$(share "$(median <<<"$on")" "$(median <<<"$off")")"
}
figure 1 "UI thread CPU, median:"
figure 2 "typing thread CPU, median:"
figure 3 "other threads (D-Bus...):"
exit 0
