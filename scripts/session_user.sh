# Shared by the scripts that run a private compositor session (with-sway.sh, with-kwin.sh);
# source it with NAME set to the script's name. Neither compositor runs as root, so as root a
# system user (made here when missing) runs the compositor and the command; whatever the
# command reads must be readable by that user. Sets: user, as_root, as_user (a command prefix),
# run (this run's directory, owned by the user, with runtime/ at 0700, home/ and artifacts/).
#   QUILLMERE_E2E_USER=U   the user everything runs as when started as root (quillmere-e2e)

user=${QUILLMERE_E2E_USER:-quillmere-e2e}

die() {
  echo "$NAME: $*" >&2
  exit 1
}

as_root=0
if [ "$(id -u)" -eq 0 ]; then
  as_root=1
  # Parallel runs may both find the user missing; the one whose useradd loses finds it made.
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$user" 2>/dev/null ||
    id -u "$user" >/dev/null 2>&1 || die "could not create the user $user"
else
  user=$(id -un)
fi

# Everything started here runs through setpriv: as the user when the script runs as root,
# and ended by the kernel should the script be killed without a chance to clean up. A plain
# command, not a function, so that $! of one started in the background is its own pid.
as_user=(setpriv --pdeathsig TERM --)
[ $as_root = 1 ] &&
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups --pdeathsig TERM --)

# One directory per run: the compositor's runtime dir (which must be the user's own and 0700),
# HOME, the logs and the artifacts. Parallel runs share nothing.
run=$(mktemp -d "/tmp/$NAME.XXXXXX") || die "mktemp failed"
mkdir -m 700 "$run/runtime" && mkdir "$run/home" "$run/artifacts" || die "cannot populate $run"

gone() { ! kill -0 "$1" 2>/dev/null; }
# Ends a process (or with a leading minus, a process group) and waits up to 5 s for it.
end() { # pid
  kill -TERM -- "$1" 2>/dev/null || return 0
  local until=$((SECONDS + 5))
  while ! gone "$1"; do
    [ $SECONDS -ge $until ] && { kill -KILL -- "$1" 2>/dev/null; break; }
    sleep 0.05
  done
}

# Whatever the command is to read (the script, a binary, a fixture) must be readable by the
# user; say so now rather than through a puzzling failure inside.
check_readable() { # args...
  [ $as_root = 1 ] || return 0
  local arg
  for arg in "$@"; do
    [ -e "$arg" ] || continue
    "${as_user[@]}" test -r "$arg" || die "$arg is not readable by $user"
  done
}

# Copies what the command left in the run's artifacts, and the compositor's log when it
# failed, to the caller's $QUILLMERE_ARTIFACTS (default ./artifacts); removes the run.
finish_run() { # status log-file
  local dest=${QUILLMERE_ARTIFACTS:-$PWD/artifacts}
  [ "$1" -ne 0 ] && [ -s "$2" ] && cp "$2" "$run/artifacts/$(basename "$2" .log)-$$.log"
  if [ -n "$(ls -A "$run/artifacts" 2>/dev/null)" ]; then
    mkdir -p "$dest" && cp -r "$run/artifacts/." "$dest/" ||
      echo "$NAME: could not copy the artifacts to $dest" >&2
  fi
  rm -rf "$run"
}
