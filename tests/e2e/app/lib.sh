# Helpers for end-to-end tests that drive the real app under Xvfb + openbox.
# Source it; it expects QUILLMERE (the binary) and sets up a throw-away HOME.
set -uo pipefail

ARTIFACTS=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
mkdir -p "$ARTIFACTS"
export HOME=$(mktemp -d /tmp/quillmere-home.XXXXXX)
export XDG_RUNTIME_DIR=$HOME/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export LC_ALL=C.UTF-8
app_pid=""

fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup_app() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -rf "$HOME"
}
trap cleanup_app EXIT

# Waits for a visible window whose title matches; prints its id.
wait_window() { # name-regex [seconds]
  local deadline=$((SECONDS + ${2:-10})) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

start_app() {
  "$QUILLMERE" >"$HOME/app.log" 2>&1 &
  app_pid=$!
  main_win=$(wait_window '^Quillmere$' 15) || fail "the main window did not appear"
}

# The colour of one screen pixel as #rrggbb.
pixel() { # x y
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | tr 'A-F' 'a-f'
}
