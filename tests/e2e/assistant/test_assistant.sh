#!/usr/bin/env bash
# A person's use of the assistant: open it from the main window, generate against a local
# stand-in for the chat service, watch the reply arrive, take it with Done, and have Start
# type it into xterm.
#   test_assistant.sh QUILLMERE CHAT_SERVER_SCRIPT
QUILLMERE=$1 CHAT_SCRIPT=$2
. "$(dirname "$0")/../app/lib.sh"

# The stand-in ends when its standard input closes, that is when this script ends. Its
# /hold route sends one piece, then waits for the file "release" before the rest.
service_dir=$HOME/service
coproc SERVICE { exec python3 "$CHAT_SCRIPT" "$service_dir"; }
read -r -t 30 port _ <&"${SERVICE[0]}" || fail "the chat stand-in did not start"
export QUILLMERE_CHAT_SERVER="https://127.0.0.1:$port/hold?gate=release"
export QUILLMERE_API_TOKEN=sk-e2e-assistant
export QUILLMERE_CA_FILE=$service_dir/trusted-ca.pem
instruction="Write a short greeting"
draft="first second" # what /hold streams

write_settings '{"speed": 40, "randomness": 0, "typo_chance": 0, "word_retype": 0, "sentence_retype": 0, "pause_chance": 0}'
out=$HOME/out.txt
xterm -u8 -title qtarget -e sh -c "stty -echo; cat > '$out'" &
target_pid=$!
target_win=$(wait_window qtarget 10) || fail "xterm did not appear"

start_app
sleep 0.5
window_origin
# "✨ AI Assistant": the accent-coloured button at the right end of the text section's top row.
box=$($SCREEN bbox 89b4fa $((wx + 440)) $((wy + 60)) $((wx + 640)) $((wy + 140))) ||
  fail "no AI Assistant button"
read -r bx0 by0 bx1 by1 _ <<<"$box"
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
ai_win=$(wait_window '^AI Assistant$' 10) || fail "the assistant did not open"
sleep 0.5
geometry=$(xwininfo -id "$ai_win")
echo "$geometry" | grep -q 'Width: 540' || fail "assistant width: $geometry"
echo "$geometry" | grep -q 'Height: 620' || fail "assistant height: $geometry"
ax=$(echo "$geometry" | awk '/Absolute upper-left X/ {print $4}')
ay=$(echo "$geometry" | awk '/Absolute upper-left Y/ {print $4}')
[ "$(pixel $((ax + 6)) $((ay + 6)))" = "#1e1e2e" ] || fail "the assistant is not dark"

# Generate (accent) and Done (green) share the bottom row.
gen=$($SCREEN bbox 89b4fa "$ax" $((ay + 520)) $((ax + 270)) $((ay + 620))) || fail "no Generate button"
read -r gx0 gy0 gx1 gy1 _ <<<"$gen"
done_box=$($SCREEN bbox a6e3a1 $((ax + 270)) $((ay + 520)) $((ax + 540)) $((ay + 620))) ||
  fail "no Done button"
read -r dx0 dy0 dx1 dy1 _ <<<"$done_box"
gen_enabled() { $SCREEN bbox 1e1e2e "$gx0" "$gy0" "$gx1" "$gy1" >/dev/null; }
gen_enabled || fail "Generate is not enabled at first"
# Text in the output box, drawn in FG: prints its bounding box.
out_text() { $SCREEN bbox cdd6f4 $((ax + 24)) $((ay + 110)) $((ax + 516)) $((gy0 - 140)); }
out_text >/dev/null && fail "the output box is not empty at first"

# The instructions box sits just above the button row.
click $((ax + 270)) $((gy0 - 50))
xdotool type --delay 30 "$instruction"
click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
sleep 0.3
gen_enabled && fail "Generate still enabled during the request"

for _ in $(seq 1 100); do first=$(out_text) && break; sleep 0.1; done
[ -n "${first:-}" ] || fail "no piece appeared in the output box"
read -r _ _ first_x1 _ _ <<<"$first"
import -window root -crop "540x620+$ax+$ay" "$ARTIFACTS/assistant_streaming.png"
gen_enabled && fail "Generate enabled before the reply ended"

touch "$service_dir/release"
for _ in $(seq 1 100); do gen_enabled && break; sleep 0.1; done
gen_enabled || fail "Generate did not come back"
read -r _ _ last_x1 _ _ <<<"$(out_text)"
[ "$last_x1" -gt "$first_x1" ] || fail "the rest of the reply did not appear"
import -window root -crop "540x620+$ax+$ay" "$ARTIFACTS/assistant_drafted.png"

python3 - "$service_dir/last_request.json" "$instruction" <<'PY' || fail "the service got another request"
import json, sys
body = json.loads(json.load(open(sys.argv[1]))["body"])
want = {"model": "google/gemini-3-flash-preview",
        "messages": [{"role": "user", "content": sys.argv[2]}], "stream": True}
sys.exit(0 if body == want else print(body) or 1)
PY

click $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
for _ in $(seq 1 50); do xwininfo -id "$ai_win" >/dev/null 2>&1 || break; sleep 0.1; done
xwininfo -id "$ai_win" >/dev/null 2>&1 && fail "Done did not close the assistant"

# The draft is now the main text: Start types it into xterm.
xdotool windowactivate --sync "$main_win"
locate_controls
click "$start_x" "$start_y"
sleep 0.5
xdotool windowactivate --sync "$target_win"
deadline=$((SECONDS + 60))
until start_enabled || [ $SECONDS -gt $deadline ]; do sleep 0.5; done
start_enabled || fail "the run did not finish"
# The draft has no line end: Ctrl+D hands the pending line to cat, a second one ends it.
xdotool key ctrl+d sleep 0.2 key ctrl+d
for _ in $(seq 1 40); do kill -0 "$target_pid" 2>/dev/null || break; sleep 0.05; done
kill "$target_pid" 2>/dev/null
[ "$(cat "$out")" = "$draft" ] || fail "xterm got '$(cat "$out")', not the draft '$draft'"
echo "assistant e2e: ok"
