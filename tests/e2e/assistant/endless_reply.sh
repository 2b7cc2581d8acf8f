# Sourced by test_assistant.sh in its endless mode, once Generate has been pressed.
rss_mib() { awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$app_pid/status"; }
error_shown() { xdotool search --onlyvisible --name '^AI Error$' >/dev/null 2>&1; }
closed=$service_dir/endless_closed
server_closed() { [ -s "$closed" ]; }

# While the reply pours in and the window works through it: the memory and the control
# channel, whose commands the window's thread answers.
peak=0 slowest=0 answers=0
deadline=$((SECONDS + 300))
until error_shown; do
  [ $SECONDS -lt $deadline ] || fail "no AI Error dialog within 300 s"
  t0=$(now_ms)
  timeout 60 "$QUILLMERE" --stop >/dev/null 2>&1 || fail "--stop got no answer during the stream"
  took=$(($(now_ms) - t0)) answers=$((answers + 1))
  [ "$took" -gt "$slowest" ] && slowest=$took
  rss=$(rss_mib)
  [ "$rss" -gt "$peak" ] && peak=$rss
  sleep 0.1
done
echo "during the endless reply: $answers control answers, the slowest in $slowest ms; at most $peak MiB resident"
[ "$answers" -ge 1 ] || fail "the control channel was never asked during the stream"
[ "$slowest" -lt 5000 ] || fail "a control command waited $slowest ms"
[ "$peak" -lt 800 ] || fail "$peak MiB resident during the endless reply"
wait_for 10 "the server never saw the request end" server_closed
echo "the server sent $(($(cat "$closed") / 1048576)) MiB before the connection closed"

err_win=$(wait_window '^AI Error$' 10) || fail "the dialog went away"
import -window root "$ARTIFACTS/assistant_endless_error.png"
focus_window "$err_win"
xdotool key Return
dialog_gone() { ! error_shown; }
wait_for 30 "the dialog did not close" dialog_gone

# A second instruction: the same conversation now gets short pieces without end.
rm -f "$closed"
focus_window "$ai_win"
click $((ax + 270)) $((gy0 - 50))
xdotool type --delay 30 "again"
wait_for 30 "the second instruction did not show in its box" instruction_shown
click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
wait_for 30 "the trickle did not appear in the output box" out_text
click $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
t0=$(now_ms)
poll_until 30 server_closed || fail "the connection stayed open after Done closed the window"
took=$(($(now_ms) - t0))
echo "Done closed the window; the server saw the connection close $took ms later"
[ "$took" -lt 3000 ] || fail "the connection closed only $took ms after the window"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
[ ! -s "$service_dir/proxy_received" ] || fail "the proxy received: $(head -c 300 "$service_dir/proxy_received")"
