#!/usr/bin/env bash
# A run with "Check what arrives, and mend it" on, started by the control command while the
# target has the focus: the target ends holding exactly the text, and the verdict under the
# progress row (read through the accessibility bus from the app's own window) says what the
# check did.
#   test_read_back.sh QUILLMERE MODE TEXT_FILE [QT_TARGET]
#   (under scripts/with-xvfb.sh scripts/with-a11y-bus.sh)
#   MODE: editor    a GTK view that closes brackets and quotes and indents after Enter: mended
#         dropper   a GTK view that drops one character in 40: every drop mended
#         writer    LibreOffice Writer with its default autocorrection: mended
#         qt        a Qt text box (UTF-16 offsets), emoji in the text: checked, nothing to mend
#         textless  a window that shows no text on the bus: typed, and not checked
QUILLMERE=$1 MODE=$2 TEXT=$3 QT_TARGET=${4:-}
. "$(dirname "$0")/lib.sh"
LOOK="/usr/bin/python3 $E2E_DIR/a11y/bus_look.py"

write_settings '{"speed": 40, "randomness": 20, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
mkdir -p "$HOME/.config/Quillmere"
printf '[typing]\nread_back=true\n' >"$HOME/.config/Quillmere/Quillmere.conf"

# LibreOffice forks: its whole process group goes at the end.
office_pgid=""
stop_office() { [ -n "$office_pgid" ] && kill -- "-$office_pgid" 2>/dev/null; office_pgid=""; }
trap 'stop_office; cleanup_app' EXIT

# The target, focused and showing its text on the bus (when it can), before the app starts.
target_out=$HOME/out.txt
case $MODE in
editor | dropper | textless)
  # GTK names the application after its window's title on the bus.
  script=code_editor app=qtarget
  [ "$MODE" = dropper ] && script=dropping_view
  [ "$MODE" = textless ] && script=textless_window
  /usr/bin/python3 "$E2E_DIR/a11y/$script.py" qtarget "$target_out" &
  target_pid=$!
  wait_for 60 "the $script window was not shown" find_target
  # Its first save says it is running.
  wait_for 30 "the $script did not start" test -e "$target_out"
  ;;
qt)
  "${QT_TARGET:?the Qt target program}" qtarget "$target_out" &
  target_pid=$! app=x11_qt_target
  wait_for 60 "the Qt window was not shown" find_target
  ;;
writer)
  app=soffice
  setsid env SAL_USE_VCLPLUGIN=gtk3 soffice --writer --norestore --nologo \
    "-env:UserInstallation=file://$HOME/profile" >"$HOME/office.log" 2>&1 &
  office_pgid=$!
  writer_shown() { target_win=$(find_window 'Untitled 1 - LibreOffice Writer'); }
  wait_for 180 "Writer's window was not shown" writer_shown
  ;;
*) fail "unknown mode $MODE" ;;
esac
focus_window "$target_win"
[ "$MODE" = textless ] || wait_for 120 "$app shows no focused text on the bus" $LOOK focused "$app"

# What the target holds now, into out.txt (Writer keeps it in its document).
target_read() {
  [ "$MODE" = writer ] || return 0
  $LOOK paragraphs soffice >"$target_out.new" 2>/dev/null && mv "$target_out.new" "$target_out"
}
holds_text() { target_read && cmp -s "$TEXT" "$target_out"; }

# Every look of the check goes to the app's log, which a failure leaves in the artifacts.
QT_LOGGING_RULES="quillmere.check.debug=true" start_app
# The check is set up once the accessibility bus has answered, after the first frame; a run
# started before would type unchecked.
wait_for 30 "the check was not set up" $LOOK enabled quillmere "Check what arrives, and mend it"
paste_text "$TEXT"
locate_controls
focus_window "$target_win"
control --start
run_under_way() { start_disabled || { target_read && [ "$(target_size)" -gt 0 ]; }; }
wait_for 30 "--start did not start a run" run_under_way

# The run is over when the status reads "✓ Done!" (read off the bus: a large target can cover
# the window), and the verdict shows under it.
verdict=""
verdict_shown() {
  $LOOK labels quillmere >"$HOME/labels.txt" 2>/dev/null || return 1
  grep -qx '✓ Done!' "$HOME/labels.txt" || return 1
  verdict=$(grep -E '^(Checked|Mended|Not checked|Not mended)' "$HOME/labels.txt" | head -1)
  [ -n "$verdict" ]
}
poll_until 300 verdict_shown || fail "the run did not end with a verdict; the window's labels: $(cat "$HOME/labels.txt")"
echo "verdict: $verdict"

poll_until 60 holds_text || {
  diff <(od -An -c "$TEXT") <(od -An -c "$target_out") >&2
  fail "$MODE does not hold exactly the text"
}
echo "ok: $MODE holds exactly the $(wc -m <"$TEXT") characters of the text"

case $MODE in
editor | dropper | writer) want='^Mended [1-9][0-9]* places? \(.+\)$' ;;
qt) want='^Checked: the target holds exactly your text$' ;;
textless) want='^Not checked: .+' ;;
esac
grep -qE "$want" <<<"$verdict" || fail "the verdict does not match $want"
if [ "$MODE" = dropper ]; then
  dropped=$(cat "$target_out.dropped" 2>/dev/null || echo 0)
  [ "$dropped" -gt 0 ] || fail "the view dropped nothing, so nothing was mended for a drop"
  echo "ok: the view dropped $dropped characters, every one mended"
fi

focus_window "$main_win"
$SCREEN shot "$ARTIFACTS/read_back_$MODE.png"
echo "read-back e2e ($MODE): ok"
