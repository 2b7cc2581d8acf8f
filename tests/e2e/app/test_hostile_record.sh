#!/usr/bin/env bash
# Whatever stands where the record of remapped keys lies, start-up changes no key of the
# layout and does not hang: a record listing every key with what it holds now, a named pipe,
# a link to /dev/zero and a 300 MB file. The app answers each time and the keyboard mapping
# stays as it was.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"

keymap() { xmodmap -pke; xkbcomp -xkb "$DISPLAY" - 2>/dev/null; }
before=$(keymap)
record=$XDG_RUNTIME_DIR/quillmere-spare-keys-$(tr -c 'A-Za-z0-9.\n' '_' <<<"$DISPLAY")

# Every keycode with the keysyms it holds now, as two, four and eight levels: whichever the
# key has, one of them matches it.
forged() {
  echo "quillmere spare keys 1"
  echo "pid 999999999"
  xmodmap -pk | python3 -c '
import re, sys
for line in sys.stdin:
    fields = line.split()
    if not fields or not fields[0].isdigit() or int(fields[0]) < 9:
        continue
    syms = [int(s, 16) for s in re.findall(r"0x[0-9a-fA-F]+", line)]
    for levels in (2, 4, 8):
        if len(syms) >= levels:
            print(fields[0], " ".join(hex(s) for s in syms[:levels]))
'
}

try_record() { # what
  start_app
  record_gone() { [ ! -e "$record" ] && [ ! -L "$record" ]; }
  wait_for 30 "the record ($1) was not dealt with at start" record_gone
  timeout 30 "$QUILLMERE" --stop || fail "the app does not answer after start with $1"
  [ "$(keymap)" = "$before" ] || { diff <(echo "$before") <(keymap) >&2; fail "keys changed at start with $1"; }
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  app_pid=""
  echo "$1: handled"
}

forged >"$record"
[ "$(wc -l <"$record")" -gt 60 ] || fail "the forged record lists too few keys: $(head -5 "$record")"
try_record "a record of every key"
mkfifo "$record"
try_record "a named pipe"
ln -s /dev/zero "$record"
try_record "a link to /dev/zero"
truncate -s 300M "$record"
try_record "a 300 MB file"
echo "hostile record e2e: ok"
