# Small helpers shared by the build and Windows test scripts; source it after setting
# SCRIPT_NAME, the prefix of their messages.
say() { echo "${SCRIPT_NAME:-script}: $*" >&2; }
die() {
  say "ERROR: $*"
  exit 1
}
# The output folder from the first argument or a default, made and printed as an absolute path.
output_folder() { # [argument] default
  local out=${1:-$2}
  mkdir -p "$out" && (cd "$out" && pwd)
}
