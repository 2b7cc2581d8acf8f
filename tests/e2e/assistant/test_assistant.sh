#!/usr/bin/env bash
# A person's use of the assistant: open it from the main window, generate against a local
# stand-in for the chat service, watch the reply arrive, take it with Done, and have Start
# type it into xterm.
#   test_assistant.sh QUILLMERE CHAT_SERVER_SCRIPT [sliced|endless]
# sliced: the service cuts its replies by UTF-16 units and sends control characters; a
# second instruction shows what the conversation carried back, and the target must get the
# reply whole, without the control characters.
# endless: a plain-http service on this machine, with every proxy variable pointing at a
# proxy that records what reaches it, sends 64 KiB pieces without end: the memory stays
# bounded, the control channel answers, the request ends with "AI Error", and no byte went to
# the proxy; then a second reply trickles in and Done closes its connection.
QUILLMERE=$1 CHAT_SCRIPT=$2 MODE=${3:-hold}
. "$(dirname "$0")/../app/lib.sh"

# The stand-in ends when its standard input closes, that is when this script ends. Its
# /hold route sends one piece, then waits for the file "release" before the rest.
service_dir=$HOME/service
coproc SERVICE { exec python3 "$CHAT_SCRIPT" "$service_dir"; }
read -r -t 30 port _ plain proxy <&"${SERVICE[0]}" || fail "the chat stand-in did not start"
export QUILLMERE_CHAT_SERVER="https://127.0.0.1:$port/hold?gate=release"
export QUILLMERE_API_TOKEN=sk-e2e-assistant
export QUILLMERE_CA_FILE=$service_dir/trusted-ca.pem
instruction="Write a short greeting"
draft="first second" # what /hold streams
if [ "$MODE" = sliced ]; then
  export QUILLMERE_CHAT_SERVER="https://127.0.0.1:$port/sliced"
  reply=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import chat_server; print(chat_server.SLICED_REPLY, end="")' "$(dirname "$CHAT_SCRIPT")")
  draft=$(printf '%s' "$reply" | tr -d '\000-\010\013-\037\177')
elif [ "$MODE" = endless ]; then
  export QUILLMERE_CHAT_SERVER="http://127.0.0.1:$plain/endless?size=65536&later_gap=0.2"
  for name in http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY; do
    export "$name=http://127.0.0.1:$proxy"
  done
  unset no_proxy NO_PROXY
fi

write_settings '{"speed": 40, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
out=$HOME/out.txt
[ "$MODE" = endless ] || start_target xterm "$out"

start_app
# "✨ AI Assistant": the accent-coloured button at the right end of the text section's top row.
ai_button() { box=$($SCREEN bbox 89b4fa $((wx + 440)) $((wy + 60)) $((wx + 640)) $((wy + 140))); }
wait_for 30 "no AI Assistant button" ai_button
read -r bx0 by0 bx1 by1 _ <<<"$box"
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
ai_win=$(wait_window '^AI Assistant$' 30) || fail "the assistant did not open"
# Painted once its dark background shows in the corner.
ai_painted() {
  read -r ax ay < <(xwininfo -id "$ai_win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  [ "$(pixel $((ax + 6)) $((ay + 6)))" = "#1e1e2e" ]
}
wait_for 30 "the assistant is not dark" ai_painted
geometry=$(xwininfo -id "$ai_win")
echo "$geometry" | grep -q 'Width: 540' || fail "assistant width: $geometry"
echo "$geometry" | grep -q 'Height: 620' || fail "assistant height: $geometry"

# Generate (accent) and Done (green) share the bottom row.
gen_button() { gen=$($SCREEN bbox 89b4fa "$ax" $((ay + 520)) $((ax + 270)) $((ay + 620))); }
wait_for 30 "no Generate button" gen_button
read -r gx0 gy0 gx1 gy1 _ <<<"$gen"
done_button() { done_box=$($SCREEN bbox a6e3a1 $((ax + 270)) $((ay + 520)) $((ax + 540)) $((ay + 620))); }
wait_for 30 "no Done button" done_button
read -r dx0 dy0 dx1 dy1 _ <<<"$done_box"
gen_enabled() { $SCREEN bbox 1e1e2e "$gx0" "$gy0" "$gx1" "$gy1" >/dev/null; }
gen_enabled || fail "Generate is not enabled at first"
# Text in the output box, drawn in FG: prints its bounding box.
out_text() { $SCREEN bbox cdd6f4 $((ax + 24)) $((ay + 110)) $((ax + 516)) $((gy0 - 140)); }
out_text >/dev/null && fail "the output box is not empty at first"

# The instructions box sits just above the button row.
focus_window "$ai_win"
click $((ax + 270)) $((gy0 - 50))
xdotool type --delay 30 "$instruction"
# What was typed shows in the box before Generate is pressed.
instruction_shown() { $SCREEN bbox cdd6f4 $((ax + 24)) $((gy0 - 90)) $((ax + 516)) $((gy0 - 10)) >/dev/null; }
wait_for 30 "the instruction did not show in its box" instruction_shown
click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
gen_disabled() { ! gen_enabled; }
# A reply that streams at once may be over before Generate is looked at.
[ "$MODE" = sliced ] || wait_for 30 "Generate still enabled during the request" gen_disabled

if [ "$MODE" = endless ]; then
  . "$(dirname "$0")/endless_reply.sh"
  echo "assistant e2e: ok"
  exit 0
elif [ "$MODE" = sliced ]; then
  wait_for 30 "Generate did not come back" gen_enabled
  wait_for 30 "no reply appeared in the output box" out_text
  # A second instruction, once the request has emptied the box: the service echoes the
  # assistant turn it got back.
  instructions_empty() { ! instruction_shown; }
  wait_for 30 "the instructions box was not emptied" instructions_empty
  click $((ax + 270)) $((gy0 - 50))
  xdotool type --delay 30 "again"
  wait_for 30 "the second instruction did not show in its box" instruction_shown
  click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
  second_sent() { grep -q again "$service_dir/last_request.json" 2>/dev/null; }
  wait_for 30 "the second instruction was not sent" second_sent
  wait_for 30 "Generate did not come back after the second request" gen_enabled
  wait_for 30 "no second reply appeared in the output box" out_text
  import -window root -crop "540x620+$ax+$ay" "$ARTIFACTS/assistant_sliced.png"
  python3 - "$service_dir/last_request.json" "$instruction" "$reply" <<'PY' || fail "the conversation sent back was not the reply"
import json, sys
body = json.loads(json.load(open(sys.argv[1]))["body"])
want = [{"role": "user", "content": sys.argv[2]}, {"role": "assistant", "content": sys.argv[3]},
        {"role": "user", "content": "again"}]
sys.exit(0 if body["messages"] == want else print(body["messages"]) or 1)
PY
else
  first_piece() { first=$(out_text); }
  wait_for 30 "no piece appeared in the output box" first_piece
  read -r _ _ first_x1 _ _ <<<"$first"
  import -window root -crop "540x620+$ax+$ay" "$ARTIFACTS/assistant_streaming.png"
  gen_enabled && fail "Generate enabled before the reply ended"

  touch "$service_dir/release"
  wait_for 30 "Generate did not come back" gen_enabled
  # The rest of the reply widens the text in the output box.
  reply_grown() { read -r _ _ last_x1 _ _ <<<"$(out_text)"; [ "${last_x1:-0}" -gt "$first_x1" ]; }
  wait_for 30 "the rest of the reply did not appear" reply_grown
  import -window root -crop "540x620+$ax+$ay" "$ARTIFACTS/assistant_drafted.png"

  python3 - "$service_dir/last_request.json" "$instruction" <<'PY' || fail "the service got another request"
import json, sys
body = json.loads(json.load(open(sys.argv[1]))["body"])
want = {"model": "google/gemini-3-flash-preview",
        "messages": [{"role": "user", "content": sys.argv[2]}], "stream": True}
sys.exit(0 if body == want else print(body) or 1)
PY
fi

click $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
ai_closed() { ! xwininfo -id "$ai_win" >/dev/null 2>&1; }
wait_for 30 "Done did not close the assistant" ai_closed

# The draft is now the main text: Start types it into xterm.
focus_window "$main_win"
locate_controls
click "$start_x" "$start_y"
# Into the target within the countdown; Start is looked at afterwards, the run goes on.
focus_window "$target_win"
wait_for 30 "Start still enabled during the run" start_disabled
wait_for 300 "the run did not finish" start_enabled
printf '%s' "$draft" >"$HOME/draft.txt"
wait_target_text "$HOME/draft.txt" 30 || fail "xterm did not get the draft '$draft'"
[ "$MODE" = sliced ] && import -window root "$ARTIFACTS/assistant_sliced_typed.png"
echo "assistant e2e: ok"
