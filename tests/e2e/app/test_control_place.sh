#!/usr/bin/env bash
# One instance, reached by the control command, whatever was left where its socket goes and
# whatever another user put in the temporary directory first: a regular file and a dangling
# link at the socket's path are taken over; without a runtime directory, a folder another user
# made under the socket folder's name is passed over for one in the home directory.
QUILLMERE=$1
. "$(dirname "$0")/lib.sh"

main_windows() { xdotool search --onlyvisible --name '^Quillmere$' 2>/dev/null | wc -l; }
one_instance() { # what
  start_app
  timeout 30 "$QUILLMERE" --stop >"$HOME/ctl.out" 2>&1 || fail "--stop did not reach the instance ($1): $(cat "$HOME/ctl.out")"
  timeout 30 "$QUILLMERE" >"$HOME/ctl.out" 2>&1 || fail "a second start failed ($1): $(cat "$HOME/ctl.out")"
  kill -0 "$app_pid" 2>/dev/null || fail "the instance ended ($1)"
  [ "$(main_windows)" = 1 ] || fail "$(main_windows) main windows ($1)"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  app_pid=""
  echo "$1: one instance, reached"
}

socket=$XDG_RUNTIME_DIR/quillmere-control
printf 'left here' >"$socket"
one_instance "a regular file at the socket's path"
ln -s "$HOME/nowhere" "$socket"
one_instance "a link to nothing at the socket's path"

unset XDG_RUNTIME_DIR
export TMPDIR=$HOME/tmp
mkdir -m 1777 "$TMPDIR"
squatted=$TMPDIR/quillmere-$(id -u)
if [ "$(id -u)" = 0 ]; then
  mkdir -m 777 "$squatted"
  chown 65534:65534 "$squatted"
  what="a folder of another user's"
else
  printf 'not a folder' >"$squatted" # what only root can make: a stand-in that passes over it
  what="a file"
fi
one_instance "no runtime directory, $what in the socket folder's place"
[ -d "$HOME/.cache/quillmere" ] || fail "the home directory's socket folder was not used"
[ "$(stat -c %a "$HOME/.cache/quillmere")" = 700 ] || fail "the socket's folder is not owner-only"
echo "control place e2e: ok"
