# Waiting and target helpers shared by the end-to-end scripts; source it. Nothing here waits
# for a fixed time: every wait polls a condition until a deadline, and a deadline that passes
# ends the test with a FAIL line saying what did not happen.
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target_pid="" target_win="" target_out=""

# A script may define fail_hook (e.g. to keep a screenshot); it runs before the test ends.
fail() {
  echo "FAIL: $*" >&2
  declare -F fail_hook >/dev/null && fail_hook
  exit 1
}

# Runs a command until it succeeds; returns 1 once the deadline has passed.
poll_until() { # seconds command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

# Like poll_until, but a passed deadline fails the test with the message.
wait_for() { # seconds message command...
  local seconds=$1 message=$2
  shift 2
  poll_until "$seconds" "$@" || fail "$message (waited ${seconds} s)"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Prints the id of the shown window with exactly this title; fails while there is none.
find_window() { # title
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$id" ] && viewable "$id" && echo "$id"
}
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(($1))" ]; }

# Asks the window manager to activate a window until it reports it active. The request is
# repeated now and then: one made while the window is still being managed can be dropped.
focus_window() { # window
  local deadline=$((SECONDS + 30)) asked=-10
  until is_active "$1"; do
    [ $SECONDS -ge $deadline ] && fail "window $1 did not get the focus (active: $(xdotool getactivewindow 2>&1))"
    if [ $((SECONDS - asked)) -ge 2 ]; then
      xdotool windowactivate "$1" >/dev/null 2>&1
      asked=$SECONDS
    fi
    sleep 0.05
  done
}

find_target() {
  kill -0 "$target_pid" 2>/dev/null || fail "the target ended before its window appeared"
  target_win=$(xdotool search --onlyvisible --name '^qtarget$' 2>/dev/null | head -1)
  [ -n "$target_win" ] && viewable "$target_win"
}
target_size() { stat -c %s "$target_out" 2>/dev/null || echo 0; }
target_sum() { cksum <"$target_out" 2>/dev/null; }
probe_arrived() { [ "$(target_size)" = 1 ] && [ "$(od -An -c "$target_out" | tr -d ' ')" = '\n' ]; }

# Starts a target that writes what it receives to a file as it arrives, gives it the focus and
# sends it one Return, which must arrive before anything else is typed: then the window is
# mapped, focused and reading keys. Everything it receives afterwards follows that line feed.
#   xterm  cat in a terminal in raw mode (no echo, no line editing): each byte lands at once
#   gtk    a GTK 3 text view (text_target.py) that saves its whole buffer on every change
#   qt     the same in Qt (x11/qt_target.cpp, its path in QT_TARGET), which reads keys through
#          xkbcommon
#   chromium  a <textarea> in a Chromium window (chromium_target.py), which posts its value to a
#          server on 127.0.0.1 after every change
start_target() { # kind out-file [xterm geometry]
  target_out=$2
  case $1 in
  xterm) xterm -u8 ${3:+-geometry "$3"} -title qtarget -e sh -c "stty -echo -icanon min 1; exec cat > '$2'" & ;;
  gtk) NO_AT_BRIDGE=1 /usr/bin/python3 "$E2E_DIR/text_target.py" qtarget "$2" & ;;
  qt) "${QT_TARGET:?the Qt target program}" qtarget "$2" & ;;
  chromium) /usr/bin/python3 "$E2E_DIR/chromium_target.py" qtarget "$2" --ozone-platform=x11 & ;;
  *) fail "unknown target $1" ;;
  esac
  target_pid=$!
  wait_for 60 "the $1 target's window was not shown" find_target
  focus_window "$target_win"
  [ "$1" = chromium ] && wait_for 60 "Chromium's text area did not get the keyboard focus" \
    test -e "$2.focused"
  xdotool key Return
  wait_for 30 "the $1 target did not receive the probe keystroke" probe_arrived
}

stop_target() {
  [ -n "$target_pid" ] || return 0
  kill "$target_pid" 2>/dev/null
  wait "$target_pid" 2>/dev/null
  target_pid=""
}

# Waits until the target holds the probe's line feed followed by exactly the file's content;
# prints the difference and returns 1 when it does not within the deadline.
wait_target_text() { # file seconds
  local want=$target_out.want
  { printf '\n'; cat "$1"; } >"$want"
  poll_until "$2" cmp -s "$want" "$target_out" && return 0
  diff <(od -An -c "$want") <(od -An -c "$target_out") >&2
  return 1
}

# Waits until what arrived has stayed the same for quiet_ms (a keystroke may still be on its way
# when typing stops); sets settled_size.
settle_target() { # quiet_ms seconds
  local deadline=$((SECONDS + $2)) last since sum
  last=$(target_sum) since=$(now_ms)
  while [ $(($(now_ms) - since)) -lt "$1" ]; do
    [ $SECONDS -ge $deadline ] && fail "what arrived in the target kept changing for $2 s"
    sleep 0.05
    sum=$(target_sum)
    [ "$sum" = "$last" ] || { last=$sum since=$(now_ms); }
  done
  settled_size=$(target_size)
}

# Fails when what arrived changes within the next ms milliseconds.
target_holds_still() { # ms
  local ref end
  ref=$(target_sum) end=$(($(now_ms) + $1))
  while [ "$(now_ms)" -lt $end ]; do
    [ "$(target_sum)" = "$ref" ] || return 1
    sleep 0.05
  done
}

# A throw-away HOME for the app with plain settings (25 characters a second, no mistakes, no
# pauses) unless others are given; when the test ends, the target and the app are ended and the
# app's log is kept as the artifact NAME-<pid>.log. The app writes its log to $HOME/app.log;
# app_pid is its pid.
app_home() { # NAME [SETTINGS_JSON]
  HOME=$(mktemp -d /tmp/quillmere-home.XXXXXX) || fail "mktemp failed"
  export HOME
  local plain='{"speed": 25, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
  printf '%s' "${2:-$plain}" >"$HOME/.quillmere_settings.json"
  app_pid="" app_log_name=$1
  trap end_app_home EXIT
}
end_app_home() {
  stop_target
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -s "$HOME/app.log" ] && cp "$HOME/app.log" "$ARTIFACTS/$app_log_name-$$.log"
  rm -rf "$HOME"
}

# The control command of the app under test ($QUILLMERE), which must succeed.
control() { "$QUILLMERE" "$@" || fail "quillmere $* failed with status $?"; }
# What arrived after the probe line feed of start_target.
arrived() { tail -c +2 "$target_out"; }
some_arrived() { [ "$(target_size)" -gt 11 ]; }

# Starts a run of TEXT_FILE into a new target (started by the command given), stops it with
# --stop once typing began: a strict prefix arrived and nothing follows.
expect_stop_mid_text() { # TEXT_FILE start-target-command...
  local text=$1 want got
  shift
  want=$(stat -c %s "$text")
  stop_target
  "$@"
  control --start
  wait_for 30 "typing did not begin" some_arrived
  control --stop
  settle_target 1000 30
  got=$((settled_size - 1))
  [ "$got" -lt "$want" ] || fail "--stop did not stop the run before the end"
  cmp -s -n "$got" "$text" <(arrived) || fail "what arrived before --stop is not a prefix of the text"
  target_holds_still 1500 || fail "typing went on after --stop"
  echo "--stop after $got of $want bytes: ok"
}
